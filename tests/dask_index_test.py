#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""examples/dask_index.py on a local cluster of two worker processes gives the
records one plain orvanta-cli run gives for the same files.

Usage: dask_index_test.py EXAMPLE ORVANTA_CLI FIXTURES
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile


def escaped(name):
    """A name's bytes as path_bytes writes them."""
    return "".join(chr(c) if 0x20 <= c < 0x7F and c != 0x5C else "\\x%02x" % c for c in name)


def listing_order(tree):
    """The candidates depth first, names in byte order, a folder's files first."""
    order = []
    for top, folders, files in os.walk(os.fsencode(tree)):
        folders.sort()
        for name in sorted(files):
            if os.path.splitext(name)[1].lower() in (b".exe", b".dll", b".icl", b".ocx"):
                order.append(escaped(os.path.join(top, name)))
    return order


def main():
    example, cli, fixtures = sys.argv[1:4]
    try:
        import distributed  # noqa: F401
    except ImportError:
        print("FAILED: /usr/bin/python3 cannot import distributed (apt-get install python3-distributed)")
        return 1
    with tempfile.TemporaryDirectory() as scratch:
        # The fixtures, and a subfolder with names a pipeline must keep intact:
        # a comma, a newline, bytes that are not UTF-8.
        tree = os.path.join(scratch, "tree")
        shutil.copytree(fixtures, tree)
        sub = os.path.join(os.fsencode(tree), b"sub")
        os.mkdir(sub)
        for name in (b"odd,3.dll", b"two\nlines.exe", b"caf\xe9.ocx"):
            shutil.copyfile(os.path.join(fixtures, "pe32_icons.dll"), os.path.join(sub, name))
        # A folder whose path is too long to be listed (past PATH_MAX): it is
        # reported, and the run's status says so.
        here = os.getcwd()
        os.chdir(tree)
        try:
            for _ in range(24):
                os.mkdir("d" * 200)
                os.chdir("d" * 200)
        finally:
            os.chdir(here)
        out = os.path.join(scratch, "records.jsonl")
        # The first orvanta-cli the workers start is killed: its batch must be
        # run again, and the records stay whole.
        killer = os.path.join(scratch, "orvanta-cli")
        marker = os.path.join(scratch, "killed-once")
        with open(killer, "w") as f:
            f.write("#!/bin/sh\nif mkdir %s 2>/dev/null; then kill -KILL $$; fi\nexec %s \"$@\"\n"
                    % (marker, os.path.abspath(cli)))
        os.chmod(killer, 0o755)
        run = subprocess.run([example, "--workers", "2", "--batch", "3", "--cli", killer, "--out", out, tree],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
        if run.returncode != 1 or b"File name too long" not in run.stderr:
            print("FAILED: the example exited %d\n%s" % (run.returncode, run.stderr.decode(errors="replace")))
            return 1
        if not os.path.isdir(marker):
            print("FAILED: no orvanta-cli was killed")
            return 1
        summary = run.stderr.decode(errors="replace").strip().split("\n")[-1]
        if not re.fullmatch(r"(\d+) files, \1 records, \d+ error records, 1 folders not listed, 2 workers ran, [0-9.]+ s",
                            summary):
            print("FAILED: the summary: " + summary)
            return 1
        if os.path.exists(out + ".part"):
            print("FAILED: the temporary output is left behind")
            return 1

        # Runs that fail leave the index as it was: a misspelt folder, a
        # filter that cannot run.
        with open(out, "rb") as f:
            before = f.read()
        for args, status in (([os.path.join(scratch, "no-such-folder")], 2),
                             (["--cli", "/nonexistent/orvanta-cli", "--retries", "0", tree], 3)):
            failed = subprocess.run([example, "--workers", "1", "--out", out] + args,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
            with open(out, "rb") as f:
                after = f.read()
            if failed.returncode != status or after != before or os.path.exists(out + ".part"):
                print("FAILED: %s: exit %d, index %s\n%s" % (args, failed.returncode,
                                                            "kept" if after == before else "changed",
                                                            failed.stderr.decode(errors="replace")))
                return 1

        # The same files listed independently, through one plain run.
        found = subprocess.run(["find", tree, "-type", "f", "(", "-iname", "*.exe", "-o", "-iname", "*.dll",
                                "-o", "-iname", "*.icl", "-o", "-iname", "*.ocx", ")", "-print0"],
                               stdout=subprocess.PIPE, check=True).stdout
        plain = subprocess.run([cli, "info", "--files-from", "-", "-0", "--json-lines"], input=found,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
        if plain.returncode not in (0, 1):
            print("FAILED: orvanta-cli exited %d" % plain.returncode)
            return 1

        with open(out, "rb") as f:
            got = f.read()
        if not got.endswith(b"\n"):
            print("FAILED: the records do not end in a whole line")
            return 1
        ours = [json.loads(line) for line in got.splitlines()]
        theirs = [json.loads(line) for line in plain.stdout.splitlines()]
        files = found.count(b"\0")
        key = lambda record: record["path_bytes"]  # noqa: E731
        problems = []
        if len(ours) != files:
            problems.append("%d records for %d files" % (len(ours), files))
        if sorted(ours, key=key) != sorted(theirs, key=key):
            problems.append("the records differ from the plain run's")
        if [r["path_bytes"] for r in ours] != listing_order(tree):
            problems.append("the records are not in the order of the listing")
        odd = [r for r in ours if r["path_bytes"].endswith("sub/caf\\xe9.ocx")]
        if len(odd) != 1 or odd[0].get("icons") != 5:
            problems.append("the file whose name is not UTF-8 is not recorded with its 5 icons")
        if sum(1 for r in ours if r.get("icons", 0) > 0) < 8:
            problems.append("fewer than 8 files with icons")
        if problems:
            print("FAILED: " + "; ".join(problems))
            print(got.decode(errors="replace"))
            return 1
        print("%d records, equal to the plain run's" % len(ours))
        return 0


if __name__ == "__main__":
    sys.exit(main())
