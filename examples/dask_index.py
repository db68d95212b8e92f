#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Index a folder tree of Windows executables on a Dask cluster.

Lists the candidate files under FOLDER (by extension), hands them out in
batches to the cluster's workers, and has each worker run

    orvanta-cli info --files-from - -0 --json-lines

on its batch, the names on the program's standard input. The records (one JSON
object per file: path, path_bytes, icons, description, or an error object) are
gathered, in the order of the listing, into one JSON Lines file.

By default the cluster is a LocalCluster of worker processes on this machine
(--workers N); --scheduler ADDRESS joins a running cluster instead, whose
workers must see FOLDER at the same path and have orvanta-cli installed.

Needs Debian's python3-distributed (run with /usr/bin/python3).
"""

import argparse
import math
import os
import shutil
import subprocess
import sys

DEFAULT_TYPES = "exe,dll,ocx,cpl,scr,mun,sys,icl"


def candidates(folder, extensions):
    """Every regular file under folder whose extension is one of extensions,
    as bytes (names need not be UTF-8), sorted, links to folders not followed."""
    found = []
    for top, folders, files in os.walk(os.fsencode(folder)):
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
    NUL-separated on standard input. Returns its JSON Lines, one per file."""
    run = subprocess.run(
        [cli, "info", "--files-from", "-", "-0", "--json-lines"],
        input=b"".join(p + b"\0" for p in paths),
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        check=False,
    )
    # 1 only says that some file gave an error record; anything else is ours.
    if run.returncode not in (0, 1):
        raise RuntimeError(
            "orvanta-cli exited %d: %s" % (run.returncode, run.stderr.decode(errors="replace"))
        )
    return run.stdout


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder", metavar="FOLDER", help="folder tree to index")
    parser.add_argument("--out", required=True, metavar="FILE", help="JSON Lines file to write")
    parser.add_argument("--workers", type=int, default=2, metavar="N",
                        help="worker processes of the local cluster (default 2)")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="a running cluster's scheduler (tcp://host:8786) instead of a local one")
    parser.add_argument("--types", default=DEFAULT_TYPES, metavar="LIST",
                        help="extensions of the candidate files (default %s)" % DEFAULT_TYPES)
    parser.add_argument("--batch", type=int, default=0, metavar="N",
                        help="files per task (default: about four tasks per worker, at most 2000)")
    parser.add_argument("--cli", default=shutil.which("orvanta-cli") or "orvanta-cli", metavar="PATH",
                        help="the orvanta-cli program the workers run")
    args = parser.parse_args(argv)
    if args.workers < 1:
        parser.error("--workers must be 1 or more")

    # Imported here so that --help works without the cluster's library.
    from distributed import Client, LocalCluster

    extensions = {os.fsencode(e.strip().lstrip(".").lower()) for e in args.types.split(",") if e.strip()}
    paths = candidates(args.folder, extensions)
    cli = os.path.abspath(args.cli) if os.sep in args.cli else args.cli

    if args.scheduler:
        cluster = None
        client = Client(args.scheduler)
        workers = max(1, len(client.scheduler_info().get("workers", {})))
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
        workers = args.workers
    try:
        size = args.batch or min(2000, max(1, math.ceil(len(paths) / (workers * 4))))
        batches = [paths[i:i + size] for i in range(0, len(paths), size)]
        futures = client.map(index_batch, [cli] * len(batches), batches, pure=False)
        records = 0
        with open(args.out, "wb") as out:
            # In the order of the listing: each batch as its turn comes.
            for future in futures:
                chunk = future.result()
                out.write(chunk)
                records += chunk.count(b"\n")
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    print("%d files, %d records, %d batches on %d workers" % (len(paths), records, len(batches), workers),
          file=sys.stderr)
    return 0 if records == len(paths) else 1


if __name__ == "__main__":
    sys.exit(main())
