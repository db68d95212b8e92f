#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Index a folder tree of Windows executables on a Dask cluster.

The workers list FOLDER's tree, a task per folder, and the candidate files
(by extension) are handed out in batches, as the listing finds them, to the
workers, each of which runs

    orvanta-cli info --files-from - -0 --json-lines

on its batch, the names on the program's standard input. The records (one JSON
object per file: path, path_bytes, icons, description, or an error object) are
gathered, in the order of the listing (depth first, names in byte order, a
folder's files before its subfolders), into one JSON Lines file, written to
FILE.part and renamed to FILE only when whole: a failed run leaves an earlier
index as it was. Folders that cannot be listed are reported and make the exit
status 1 (as files that give error records do not: those are in the index);
to redo only the files that failed, feed the names of the error records to
the same filter (see the README).

By default the cluster is a LocalCluster of worker processes on this machine
(--workers N); --scheduler ADDRESS joins a running cluster instead, whose
workers must see FOLDER at the same path and have orvanta-cli installed.
Every endpoint the local cluster opens (scheduler, dashboards) listens on
the loopback only, unless --host says otherwise. A batch whose orvanta-cli
did not finish (killed, exit status 3) is run again (--retries); when no
worker is left for --worker-wait seconds the run stops with a message.
Progress goes to standard error, and at the end a summary: files, records,
error records, folders that could not be listed, and the workers that ran.

Needs Debian's python3-distributed (run with /usr/bin/python3).
"""

import argparse
import os
import shutil
import subprocess
import sys
import time

DEFAULT_TYPES = "exe,dll,ocx,cpl,scr,mun,sys,icl"
# Files per task at most: one orvanta-cli start is then a negligible share of
# a batch (batches of 2,000 names cost about a quarter more than 10,000).
MAX_BATCH = 10000


def list_folder(folder, extensions):
    """Runs on a worker: one folder's subfolders and candidate files (bytes,
    sorted; links to folders are not followed), or why it cannot be listed."""
    subfolders, files = [], []
    try:
        with os.scandir(folder) as entries:
            for entry in entries:
                if entry.is_dir(follow_symlinks=False):
                    subfolders.append(entry.path)
                elif os.path.splitext(entry.name)[1][1:].lower() in extensions and entry.is_file():
                    files.append(entry.path)
    except OSError as error:
        return [], [], error.strerror or str(error)
    subfolders.sort()
    files.sort()
    return subfolders, files, None


def index_batch(cli, paths):
    """Runs on a worker: one orvanta-cli process for the batch, its names
    NUL-separated on standard input. Returns its JSON Lines, one per file, and
    the worker's address."""
    from distributed import get_worker

    run = subprocess.run(
        [cli, "info", "--files-from", "-", "-0", "--json-lines"],
        input=b"".join(p + b"\0" for p in paths),
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        check=False,
    )
    # 1 only says that some file gave an error record (it is in the output);
    # 3 or a signal says records are missing: the task fails and is retried.
    if run.returncode not in (0, 1):
        raise RuntimeError(
            "orvanta-cli exited %d: %s" % (run.returncode, run.stderr.decode(errors="replace"))
        )
    if run.stdout.count(b"\n") != len(paths):
        raise RuntimeError("orvanta-cli gave %d records for %d names" % (run.stdout.count(b"\n"), len(paths)))
    return run.stdout, get_worker().address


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


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder", metavar="FOLDER", help="folder tree to index")
    parser.add_argument("--out", required=True, metavar="FILE", help="JSON Lines file to write")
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
    parser.add_argument("--cli", default=shutil.which("orvanta-cli") or "orvanta-cli", metavar="PATH",
                        help="the orvanta-cli program the workers run")
    args = parser.parse_args(argv)
    if args.workers < 1:
        parser.error("--workers must be 1 or more")

    # Imported here so that --help works without the cluster's library.
    from distributed import Client, LocalCluster

    extensions = {os.fsencode(e.strip().lstrip(".").lower()) for e in args.types.split(",") if e.strip()}
    cli = os.path.abspath(args.cli) if os.sep in args.cli else args.cli
    top = os.fsencode(os.path.abspath(args.folder))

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
    started = time.monotonic()  # the work, after the cluster's start
    part = args.out + ".part"
    files = records = errors = 0
    problems = []
    ran_on = set()
    failed = None
    tty = sys.stderr.isatty()
    try:
        size = args.batch or MAX_BATCH
        # A few tasks per worker in flight; each future is let go once written,
        # so no process holds more than those.
        ahead = workers * 4
        pending = []
        batch = []

        def write_oldest(out):
            nonlocal records, errors
            chunk, worker = wait_result(client, pending.pop(0), args.worker_wait)
            out.write(chunk)
            records += chunk.count(b"\n")
            errors += chunk.count(b'"error":{')
            ran_on.add(worker)
            print("%s%d records, %d files listed" % ("\r" if tty else "", records, files),
                  end="" if tty else "\n", file=sys.stderr, flush=True)

        def submit(out, names):
            while len(pending) >= ahead:
                write_oldest(out)
            pending.append(client.submit(index_batch, cli, names, pure=False, retries=args.retries))

        def listing(folder):
            return client.submit(list_folder, folder, extensions, pure=False, retries=args.retries)

        with open(part, "wb") as out:
            # Depth first: a stack of listings in flight, the next folder's on
            # top; a folder's subfolders are asked for as soon as it is listed.
            stack = [(top, listing(top))]
            while stack:
                folder, future = stack.pop()
                subfolders, found, problem = wait_result(client, future, args.worker_wait)
                del future
                if problem is not None:
                    print("dask_index: %s: %s" % (os.fsdecode(folder), problem), file=sys.stderr)
                    problems.append(folder)
                    if folder == top:
                        raise RuntimeError("nothing indexed")
                stack.extend((sub, listing(sub)) for sub in reversed(subfolders))
                files += len(found)
                batch.extend(found)
                while len(batch) >= size:
                    submit(out, batch[:size])
                    batch = batch[size:]
            if batch:
                submit(out, batch)
            while pending:
                write_oldest(out)
            out.flush()
            os.fsync(out.fileno())
        if tty:
            print(file=sys.stderr)
        os.replace(part, args.out)
    except Exception as e:  # noqa: BLE001 - any failure leaves the earlier index
        failed = e
    finally:
        if failed is not None and os.path.exists(part):
            os.remove(part)
        client.close()
        if cluster is not None:
            cluster.close()
    if failed is not None:
        # A task cancelled under us names only its key: the scheduler went away.
        reason = "the scheduler was lost" if type(failed).__name__ == "CancelledError" else failed
        print("dask_index: %s; %s left as it was" % (reason, args.out), file=sys.stderr)
        return 2 if problems and problems[0] == top else 3
    print("%d files, %d records, %d error records, %d folders not listed, %d workers ran, %.2f s"
          % (files, records, errors, len(problems), len(ran_on), time.monotonic() - started), file=sys.stderr)
    if records != files:
        return 3
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
