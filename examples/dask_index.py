#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Index a folder tree of Windows executables on a Dask cluster.

Lists the candidate files under FOLDER (by extension), hands them out in
batches to the cluster's workers, and has each worker run

    orvanta-cli info --files-from - -0 --json-lines

on its batch, the names on the program's standard input. The records (one JSON
object per file: path, path_bytes, icons, description, or an error object) are
gathered, in the order of the listing, into one JSON Lines file, written to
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
import math
import os
import shutil
import subprocess
import sys
import time

DEFAULT_TYPES = "exe,dll,ocx,cpl,scr,mun,sys,icl"
# Files per task at most: one orvanta-cli start is then a negligible share of
# a batch (batches of 2,000 names cost about a quarter more than 10,000).
MAX_BATCH = 10000


def candidates(folder, extensions, problems):
    """Every regular file under folder whose extension is one of extensions,
    as bytes (names need not be UTF-8), sorted, links to folders not followed.
    Folders that cannot be listed go to problems."""
    found = []

    def unlisted(error):
        problems.append((os.fsencode(error.filename or folder), error.strerror or str(error)))

    top_folder = os.fsencode(folder)
    if not os.path.isdir(top_folder):
        problems.append((top_folder, "No such folder" if not os.path.exists(top_folder) else "Not a folder"))
        return found
    for top, folders, files in os.walk(top_folder, onerror=unlisted):
        folders.sort()
        for name in files:
            if os.path.splitext(name)[1][1:].lower() in extensions:
                path = os.path.join(top, name)
                if os.path.isfile(path):
                    found.append(path)
    found.sort()
    return found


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
                        help="files per task (default: about four tasks per worker, at most %d)" % MAX_BATCH)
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
    problems = []
    paths = candidates(args.folder, extensions, problems)
    for folder, reason in problems:
        print("dask_index: %s: %s" % (os.fsdecode(folder), reason), file=sys.stderr)
    if problems and problems[0][0] == os.fsencode(args.folder):
        # A misspelt folder is no empty tree: the earlier index stays.
        print("dask_index: nothing indexed; %s left as it was" % args.out, file=sys.stderr)
        return 2
    cli = os.path.abspath(args.cli) if os.sep in args.cli else args.cli

    if args.scheduler:
        cluster = None
        client = Client(args.scheduler)
        workers = max(1, workers_of(client))
    else:
        loopback = "%s:0" % args.host
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True, host=args.host,
                               dashboard_address=loopback, worker_dashboard_address=loopback)
        client = Client(cluster)
        workers = args.workers
    started = time.monotonic()  # the work, after the cluster's start
    part = args.out + ".part"
    records = errors = 0
    ran_on = set()
    failed = None
    try:
        size = args.batch or min(MAX_BATCH, max(1, math.ceil(len(paths) / (workers * 4))))
        batches = [paths[i:i + size] for i in range(0, len(paths), size)]
        # A few tasks per worker in flight; each future is let go once written,
        # so no process holds more than those.
        ahead = workers * 4
        pending = []
        next_batch = 0
        done_files = 0
        tty = sys.stderr.isatty()
        with open(part, "wb") as out:
            while next_batch < len(batches) or pending:
                while next_batch < len(batches) and len(pending) < ahead:
                    pending.append(client.submit(index_batch, cli, batches[next_batch], pure=False,
                                                 retries=args.retries))
                    next_batch += 1
                future = pending.pop(0)
                chunk, worker = wait_result(client, future, args.worker_wait)
                del future
                out.write(chunk)
                records += chunk.count(b"\n")
                errors += chunk.count(b'"error":{')
                ran_on.add(worker)
                done_files += chunk.count(b"\n")
                print("%s%d of %d files" % ("\r" if tty else "", done_files, len(paths)),
                      end="" if tty else "\n", file=sys.stderr, flush=True)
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
        print("dask_index: %s; %s left as it was" % (failed, args.out), file=sys.stderr)
        return 3
    print("%d files, %d records, %d error records, %d folders not listed, %d workers ran, %.2f s"
          % (len(paths), records, errors, len(problems), len(ran_on), time.monotonic() - started), file=sys.stderr)
    if records != len(paths):
        return 3
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
