#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Index a folder tree of Windows executables on a Dask cluster.

The workers list FOLDER's tree, a task per part of it (about 10,000 entries),
and the candidate files (by extension) are handed out in batches, as the
listing finds them, to the workers, each of which runs

    orvanta-cli info --files-from - -0 --json-lines

on its batch, the names on the program's standard input. The records (one JSON
object per file: path, path_bytes, icons, description, or an error object) are
gathered, in the order of the listing (depth first, names in byte order, a
folder's files before its subfolders), into one JSON Lines file, written to
FILE.part and renamed to FILE only when whole: a failed run leaves an earlier
index as it was. Folders that cannot be listed are reported and make the exit
status 1 (as files that give error records do not: those are in the index).

--resume takes the earlier FILE (one this example wrote, in the order of its
listing) and reuses its records of files that gave no error and have not
changed since; only the rest (error records, files the earlier index does not
hold, files changed since, the files of folders that could not be listed) go
to the workers. The new index is written as whole as ever. An index's
modification time is the moment its listing began, which --resume compares
with the files' change times (so the clocks of the machines holding FOLDER
and running this example must agree).

By default the cluster is a LocalCluster of worker processes on this machine
(--workers N); --scheduler ADDRESS joins a running cluster instead, whose
workers must see FOLDER at the same path and have orvanta-cli installed.
Every endpoint the local cluster opens (scheduler, dashboards) listens on
the loopback only, unless --host says otherwise. A batch whose orvanta-cli
did not finish (killed, exit status 3) is run again (--retries), as is one
whose worker died; when no worker is left for --worker-wait seconds, or the
scheduler is lost, or the index cannot be written (a full disk), the run
stops with a message and exit status 3, the earlier index as it was.
Progress goes to standard error, and at the end a summary: files, records,
error records, folders that could not be listed, and the workers that ran;
--usage adds the CPU time and peak memory of each process of the run.

Needs Debian's python3-distributed (run with /usr/bin/python3).
"""

import argparse
import array
import codecs
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

DEFAULT_TYPES = "exe,dll,ocx,cpl,scr,mun,sys,icl"
# Files per task at most. On 100,000 files and 2 workers (bench/bench_dask.py
# batch) 10,000 took the least time and CPU: 1,000 and 2,000 pay a task and a
# filter's start too often (1.7 and 1.4 times the CPU), 20,000 and 50,000
# leave a worker idle while the other ends the last batch.
MAX_BATCH = 10000
# A file changed this close before an index's listing began is read again:
# file systems stamp times from a clock that runs a tick behind.
STAMP_MARGIN_NS = 2 * 10**9
# Entries a listing task sees before it hands back the folders it did not
# reach: a few milliseconds of work, against a task's cost of about one.
LIST_BUDGET = 10000


class NothingIndexed(Exception):
    """FOLDER itself cannot be listed."""


class EarlierIndexError(Exception):
    """The index --resume was given cannot be reused."""


def joined(names):
    """Names as one bytes object, NUL-terminated: a list crosses the cluster
    name by name (each pickled on its own, four times the filter's CPU)."""
    return b"\0".join(names) + b"\0" if names else b""


def split(names):
    return names.split(b"\0")[:-1]


def list_tree(folders, extensions, stamps, budget):
    """Runs on a worker: lists folders (joined, a stack, the next last) depth
    first, names in byte order, a folder's files before its subfolders (links
    to folders are not followed), until about budget entries have been seen.
    Returns the candidate files found (joined), when stamps each one's change
    time (the later of mtime and ctime, ns; -1 when it cannot be read: read it
    again), the folders left to list (joined, a stack again), and the folders
    that could not be listed with why."""
    files, changed, problems = [], array.array("q"), []
    stack = split(folders)
    seen = 0
    while stack and seen < budget:
        folder = stack.pop()
        subfolders, found = [], []
        try:
            with os.scandir(folder) as entries:
                for entry in entries:
                    seen += 1
                    if entry.is_dir(follow_symlinks=False):
                        subfolders.append(entry.path)
                    elif os.path.splitext(entry.name)[1][1:].lower() in extensions and entry.is_file():
                        found.append(entry.path)
        except OSError as error:
            problems.append((folder, error.strerror or str(error)))
            continue
        seen += 1
        found.sort()
        files.extend(found)
        if stamps:
            for path in found:
                try:
                    info = os.stat(path)
                    changed.append(max(info.st_mtime_ns, info.st_ctime_ns))
                except OSError:
                    changed.append(-1)
        subfolders.sort(reverse=True)
        stack.extend(subfolders)
    return joined(files), changed if stamps else None, joined(stack), problems


def index_batch(cli, names, count):
    """Runs on a worker: one orvanta-cli process for the batch, its count
    names (joined) on the program's standard input. Returns its JSON Lines,
    one per file, and the worker's address."""
    from distributed import get_worker

    # The program's output goes to unnamed files, not pipes: it writes each
    # record as soon as it is done, and a pipe would wake this process for
    # every one (a third more CPU per file, and as much again in wall time).
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        run = subprocess.run(
            [cli, "info", "--files-from", "-", "-0", "--json-lines"],
            input=names,
            stdout=out,
            stderr=err,
            check=False,
        )
        # 1 only says that some file gave an error record (it is in the
        # output); 3 or a signal says records are missing: the task fails and
        # is retried.
        if run.returncode not in (0, 1):
            err.seek(max(0, err.tell() - 4096))
            raise RuntimeError("orvanta-cli exited %d: %s" % (run.returncode, err.read().decode(errors="replace")))
        out.seek(0)
        records = out.read()
    if records.count(b"\n") != count:
        raise RuntimeError("orvanta-cli gave %d records for %d names" % (records.count(b"\n"), count))
    return records, get_worker().address


def process_usage():
    """Runs in any process of the run: its pid, CPU seconds (user and system)
    of itself and of its children that ended (a worker's filters), and its
    peak memory (KiB). (A child's peak would start from its parent's at the
    fork: the filter's own is measured apart, by bench/bench_dask.py.)"""
    import resource

    own = resource.getrusage(resource.RUSAGE_SELF)
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    return os.getpid(), own.ru_utime + own.ru_stime, children.ru_utime + children.ru_stime, own.ru_maxrss


def listing_key(path):
    """Where path comes in the listing's order: depth first, names in byte
    order, a folder's files before its subfolders."""
    parts = path.split(b"/")
    return tuple((1, part) for part in parts[:-1]) + ((0, parts[-1]),)


class EarlierIndex:
    """An earlier index read alongside the listing, which comes in the same
    order: one record held at a time."""

    def __init__(self, path):
        self.path = path
        self.file = open(path, "rb")  # noqa: SIM115 - closed by close()
        info = os.fstat(self.file.fileno())
        self.since = info.st_mtime_ns - STAMP_MARGIN_NS
        if info.st_size:
            self.file.seek(info.st_size - 1)
            if self.file.read(1) != b"\n":
                self.file.close()
                raise EarlierIndexError("%s ends in a record cut short" % path)
            self.file.seek(0)
        self.key = self.line = None
        self.good = False
        self.advance()

    def close(self):
        self.file.close()

    def advance(self):
        line = self.file.readline()
        if not line:
            self.key = self.line = None
            return
        if not line.endswith(b"\n"):
            raise EarlierIndexError("%s ends in a record cut short" % self.path)
        try:
            record = json.loads(line)
            path = codecs.escape_decode(record["path_bytes"].encode("ascii"))[0]
        except (ValueError, KeyError, TypeError, UnicodeEncodeError) as error:
            raise EarlierIndexError("%s holds a line that is not a record (%s)" % (self.path, error)) from None
        key = listing_key(path)
        if self.key is not None and key <= self.key:
            raise EarlierIndexError("%s is not in the order of this example's listing" % self.path)
        self.key, self.line, self.good = key, line, "error" not in record

    def reusable(self, path, changed):
        """The earlier record of path, if it is whole, gave no error and the
        file has not changed since; records of files before path in the
        listing's order are passed over (those files are gone)."""
        key = listing_key(path)
        while self.key is not None and self.key < key:
            self.advance()
        if self.key != key:
            return None
        line, good = self.line, self.good
        self.advance()
        return line if good and 0 <= changed < self.since else None


def workers_of(client):
    return len(client.scheduler_info().get("workers", {}))


def wait_result(client, future, worker_wait):
    """The future's result; an error when no worker is left for worker_wait seconds."""
    from distributed import TimeoutError as DaskTimeout

    alone_since = None
    while True:
        try:
            return future.result(timeout=1)
        except (DaskTimeout, TimeoutError):
            pass
        if workers_of(client) > 0:
            alone_since = None
        elif alone_since is None:
            alone_since = time.monotonic()
        elif time.monotonic() - alone_since > worker_wait:
            raise RuntimeError("no worker is left in the cluster (waited %g s)" % worker_wait)


def cluster_usage(client):
    """process_usage() of the client, the scheduler and each worker."""
    return process_usage(), client.run_on_scheduler(process_usage), client.run(process_usage)


def report_usage(before, after):
    """One line per process: the CPU time spent between before and after (its
    own, and its filters'), and its peak memory."""
    (client0, scheduler0, workers0), (client1, scheduler1, workers1) = before, after

    def line(what, now, then, filters=False):
        pid, cpu, children, peak = now
        if then is None or then[0] != pid:
            then = (pid, 0.0, 0.0, 0)
        text = "usage: %s (pid %d): cpu %.2f s, peak %.1f MiB" % (what, pid, cpu - then[1], peak / 1024)
        if filters:
            text += "; its filters: cpu %.2f s" % (children - then[2])
        print(text, file=sys.stderr)

    line("client", client1, client0)
    line("scheduler" if scheduler1[0] != client1[0] else "scheduler, in the client's process", scheduler1, scheduler0)
    for address in sorted(workers1):
        line("worker %s" % address, workers1[address], workers0.get(address), filters=True)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder", metavar="FOLDER", help="folder tree to index")
    parser.add_argument("--out", required=True, metavar="FILE", help="JSON Lines file to write")
    parser.add_argument("--resume", action="store_true",
                        help="reuse FILE's records of files that gave no error and have not changed since")
    parser.add_argument("--workers", type=int, default=2, metavar="N",
                        help="worker processes of the local cluster (default 2)")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="a running cluster's scheduler (tcp://host:8786) instead of a local one")
    parser.add_argument("--host", default="127.0.0.1", metavar="ADDRESS",
                        help="where the local cluster listens (default 127.0.0.1, the loopback)")
    parser.add_argument("--types", default=DEFAULT_TYPES, metavar="LIST",
                        help="extensions of the candidate files (default %s)" % DEFAULT_TYPES)
    parser.add_argument("--batch", type=int, default=0, metavar="N",
                        help="files per task (default %d)" % MAX_BATCH)
    parser.add_argument("--retries", type=int, default=2, metavar="N",
                        help="runs again of a batch whose orvanta-cli did not finish (default 2)")
    parser.add_argument("--worker-wait", type=float, default=60, metavar="SECONDS",
                        help="how long to wait for a worker when none is left (default 60)")
    parser.add_argument("--usage", action="store_true",
                        help="report each process's CPU time over the work and its peak memory")
    parser.add_argument("--cli", default=shutil.which("orvanta-cli") or "orvanta-cli", metavar="PATH",
                        help="the orvanta-cli program the workers run")
    args = parser.parse_args(argv)
    if args.workers < 1:
        parser.error("--workers must be 1 or more")
    if args.batch < 0:
        parser.error("--batch must be 1 or more")

    # Imported here so that --help works without the cluster's library.
    import dask
    from distributed import Client, LocalCluster

    # The cluster's diagnostics for its dashboard (a profile of every thread
    # each 10 ms, a look at the event loop each 20 ms, memory and system
    # monitors) cost each process of a local cluster 4 to 6 % of a core,
    # working or not: as much as the work itself on a loaded machine. An
    # index needs them seldom. (A running cluster keeps its own settings.)
    dask.config.set({"distributed.worker.profile.enabled": False,
                     "distributed.admin.tick.interval": "1s",
                     "distributed.admin.system-monitor.interval": "2s",
                     "distributed.worker.memory.monitor-interval": "1s"})

    extensions = {os.fsencode(e.strip().lstrip(".").lower()) for e in args.types.split(",") if e.strip()}
    cli = os.path.abspath(args.cli) if os.sep in args.cli else args.cli
    top = os.fsencode(os.path.abspath(args.folder))
    earlier = None
    if args.resume:
        try:
            earlier = EarlierIndex(args.out)
        except FileNotFoundError:
            print("dask_index: no earlier %s: every file is read" % args.out, file=sys.stderr)
        except (OSError, EarlierIndexError) as error:
            print("dask_index: --resume: %s" % error, file=sys.stderr)
            return 2

    if args.scheduler:
        cluster = None
        client = Client(args.scheduler)
        try:
            client.wait_for_workers(1, timeout=args.worker_wait)
        except Exception:  # noqa: BLE001 - distributed's TimeoutError differs between versions
            client.close()
            print("dask_index: no worker joined %s in %g s; %s left as it was"
                  % (args.scheduler, args.worker_wait, args.out), file=sys.stderr)
            return 3
        workers = max(1, workers_of(client))
    else:
        loopback = "%s:0" % args.host
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True, host=args.host,
                               dashboard_address=loopback, worker_dashboard_address=loopback)
        client = Client(cluster)
        workers = args.workers
    usage_before = cluster_usage(client) if args.usage else None
    started = time.monotonic()  # the work, after the cluster's start
    listed_at = time.time_ns()
    part = args.out + ".part"
    files = records = errors = reused = 0
    not_listed = []
    ran_on = set()
    failed = None
    tty = sys.stderr.isatty()
    try:
        size = args.batch or MAX_BATCH
        # A few tasks per worker in flight; each future is let go once written,
        # so no process holds more than those.
        ahead = workers * 4
        # Each entry: a batch's future (or None) and, with --resume, where its
        # records go among the earlier records kept (None for a record of the
        # batch), so that the index keeps the listing's order.
        pending = []
        names, layout = [], []

        def write_oldest(out):
            nonlocal records, errors
            future, kept = pending.pop(0)
            chunk = b""
            if future is not None:
                chunk, worker = wait_result(client, future, args.worker_wait)
                ran_on.add(worker)
                errors += chunk.count(b'"error":{')
            if kept is not None:
                fresh = iter(chunk.splitlines(keepends=True))
                chunk = b"".join(next(fresh) if line is None else line for line in kept)
            out.write(chunk)
            records += chunk.count(b"\n")
            print("%s%d records, %d files listed" % ("\r" if tty else "", records, files),
                  end="" if tty else "\n", file=sys.stderr, flush=True)

        def submit(out, batch, kept):
            while len(pending) >= ahead:
                write_oldest(out)
            future = None
            if batch:
                future = client.submit(index_batch, cli, joined(batch), len(batch), pure=False,
                                       retries=args.retries)
            pending.append((future, kept))

        def listing(folders):
            return client.submit(list_tree, joined(folders), extensions, earlier is not None, LIST_BUDGET, pure=False,
                                 retries=args.retries)

        with open(part, "wb") as out:
            # Depth first: a stack of listings in flight, each of a stack of
            # folders, the next on top. A listing that stops at its budget
            # hands back the folders it did not reach, asked for at once in
            # up to one listing per worker, so that the workers list in
            # parallel, in tasks few enough to cost little.
            stack = [listing([top])]
            while stack:
                found, changed, left, problems = wait_result(client, stack.pop(), args.worker_wait)
                found, left = split(found), split(left)
                for folder, problem in problems:
                    print("dask_index: %s: %s" % (os.fsdecode(folder), problem), file=sys.stderr)
                    if folder == top:
                        raise NothingIndexed("nothing indexed")
                    not_listed.append(folder)
                parts = min(workers, len(left))
                for i in range(parts):
                    stack.append(listing(left[len(left) * i // parts:len(left) * (i + 1) // parts]))
                files += len(found)
                if earlier is None:
                    names.extend(found)
                    done = 0
                    while len(names) - done >= size:
                        submit(out, names[done:done + size], None)
                        done += size
                    del names[:done]
                    continue
                for path, stamp in zip(found, changed):
                    line = earlier.reusable(path, stamp)
                    layout.append(line)
                    if line is None:
                        names.append(path)
                    else:
                        reused += 1
                    if len(layout) >= size:
                        submit(out, names, layout)
                        names, layout = [], []
            if names or layout:
                submit(out, names, layout if earlier is not None else None)
            while pending:
                write_oldest(out)
            out.flush()
            os.fsync(out.fileno())
        if tty:
            print(file=sys.stderr)
        # The index's time is its listing's: --resume reads again what
        # changed after it.
        os.utime(part, ns=(listed_at, listed_at))
        if args.usage:
            report_usage(usage_before, cluster_usage(client))
        os.replace(part, args.out)
    except Exception as e:  # noqa: BLE001 - any failure leaves the earlier index
        failed = e
    finally:
        if earlier is not None:
            earlier.close()
        if failed is not None and os.path.exists(part):
            os.remove(part)
        client.close()
        if cluster is not None:
            cluster.close()
    if failed is not None:
        # A task cancelled under us names only its key: the scheduler went away.
        reason = "the scheduler was lost" if type(failed).__name__ == "CancelledError" else failed
        print("dask_index: %s; %s left as it was" % (reason, args.out), file=sys.stderr)
        return 2 if isinstance(failed, (EarlierIndexError, NothingIndexed)) else 3
    if earlier is not None:
        print("resume: %d records reused, %d files read again" % (reused, files - reused), file=sys.stderr)
    print("%d files, %d records, %d error records, %d folders not listed, %d workers ran, %.2f s"
          % (files, records, errors, len(not_listed), len(ran_on), time.monotonic() - started), file=sys.stderr)
    if records != files:
        return 3
    return 1 if not_listed else 0


if __name__ == "__main__":
    sys.exit(main())
