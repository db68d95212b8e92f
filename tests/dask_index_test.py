#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""examples/dask_index.py gives the records one plain orvanta-cli run gives
for the same files, killed filters and workers included, on a local cluster
and on a scheduler with its workers as separate processes; when it cannot
finish (a full disk, every worker gone, the scheduler lost) it says why, in
time, and leaves the earlier index as it was; --resume reads again only the
files that failed, are new or changed.

Usage: dask_index_test.py EXAMPLE ORVANTA_CLI FIXTURES
"""

import json
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# A run that takes longer has hung: the test fails rather than wait.
RUN_LIMIT = 240


IDENTITY = re.compile(rb',"identity":(?:null|\{[^}]*\})\}$', re.M)


def without_identity(records):
    """Records as a plain run (without --identity) gives them."""
    return IDENTITY.sub(b"}", records)


def read_index(path):
    """An index's records, without their identities (none when there is no
    index)."""
    if not os.path.exists(path):
        return b""
    with open(path, "rb") as f:
        return without_identity(f.read())


def escaped(name):
    """A name's bytes as path_bytes writes them."""
    return "".join(chr(c) if 0x20 <= c < 0x7F and c != 0x5C else "\\x%02x" % c for c in name)


def listing_order(tree):
    """The candidates depth first, names in byte order, a folder's files
    first, as path_bytes writes them."""
    return [escaped(name) for name in candidates(tree)]


def killed_filter_and_failed_runs(example, cli, fixtures):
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
            f.write("#!/bin/sh\nif [ -s /dev/stdin ] && mkdir %s 2>/dev/null; then kill -KILL $$; fi\nexec %s \"$@\"\n"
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

        got = read_index(out)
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


def run_example(example, args, **kwargs):
    """The example's status and standard error; None and why when it ran past
    RUN_LIMIT (it hung)."""
    try:
        run = subprocess.run([example] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=RUN_LIMIT,
                             check=False, **kwargs)
    except subprocess.TimeoutExpired:
        return None, "no end in %d s" % RUN_LIMIT
    return run.returncode, run.stderr.decode(errors="replace")


def candidates(tree):
    """The files the example indexes (its default types that the fixtures
    use), as bytes, in the order of its listing."""
    order = []
    for top, folders, files in os.walk(os.fsencode(os.path.abspath(tree))):
        folders.sort()
        for name in sorted(files):
            if os.path.splitext(name)[1].lower() in (b".exe", b".dll", b".icl", b".ocx"):
                order.append(os.path.join(top, name))
    return order


def plain_run(cli, names):
    """One plain orvanta-cli run's records for names, in their order."""
    return subprocess.run([cli, "info", "--files-from", "-", "-0", "--json-lines"],
                          input=b"".join(n + b"\0" for n in names), stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, check=False).stdout


def make_tree(root, fixtures, copies=0):
    """The fixtures, names a pipeline must keep intact (a comma, a newline,
    bytes that are not UTF-8), junk, and copies hard links of a library."""
    tree = os.path.join(root, "tree")
    shutil.copytree(fixtures, tree)
    sub = os.path.join(os.fsencode(tree), b"sub")
    os.mkdir(sub)
    dll = os.path.join(fixtures, "pe32_icons.dll")
    for name in (b"odd,3.dll", b"two\nlines.exe", b"caf\xe9.ocx"):
        shutil.copyfile(dll, os.path.join(sub, name))
    with open(os.path.join(sub, b"junk.dll"), "wb") as f:
        f.write(b"MZ not a program" * 40)
    if copies:
        many = os.path.join(tree, "many")
        os.mkdir(many)
        for i in range(copies):
            os.link(dll, os.path.join(many, "copy%04d.dll" % i))
    return tree


def wrapper(folder, name, before, cli):
    """A shell script that runs before when it is given names (the start of a
    run checks the filter on none), then orvanta-cli in its place."""
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\nif [ -s /dev/stdin ]; then\n%s\nfi\nexec '%s' \"$@\"\n" % (before, os.path.abspath(cli)))
    os.chmod(path, 0o755)
    return path


def kept_as_it_was(what, out, before, status, message, wanted_message, checks):
    """A run that cannot finish: a status of 3, a message that says why, the
    earlier index as it was and no temporary left (which the output shows)."""
    with open(out, "rb") as f:
        after = f.read()
    print("%s: exit %s, %s; beside the index: %s" % (what, status, message.strip().split("\n")[-1],
                                                     sorted(set(os.listdir(os.path.dirname(out))) - {"index.jsonl"})))
    problems = []
    if status != 3:
        problems.append("exit %s (3 wanted)" % status)
    if not re.search(wanted_message, message):
        problems.append("no message matching %r" % wanted_message)
    if after != before:
        problems.append("the earlier index changed")
    if os.path.exists(out + ".part"):
        problems.append("the temporary output is left behind")
    if problems:
        checks.append("; ".join(problems) + "\n" + message)


class Cluster:
    """A scheduler and its workers as separate processes on the loopback,
    each in a session of its own (a worker's filter can end its session)."""

    def __init__(self, scratch, name):
        self.file = os.path.join(scratch, name + ".json")
        self.scheduler = subprocess.Popen(
            [sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0",
             "--no-dashboard", "--scheduler-file", self.file],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        self.workers = None
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            try:
                with open(self.file) as f:
                    self.address = json.load(f)["address"]
                break
            except (OSError, ValueError, KeyError):
                time.sleep(0.2)
        else:
            self.address = None
            return
        self.workers = subprocess.Popen(
            [sys.executable, "-m", "distributed.cli.dask_worker", "--scheduler-file", self.file, "--host",
             "127.0.0.1", "--nworkers", "1", "--nthreads", "1", "--no-dashboard"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        # The runs wait a few seconds only for a worker that is gone: this one
        # joins first, however loaded the machine.
        joined = subprocess.run(
            [sys.executable, "-c", "import sys; from distributed import Client; "
             "Client(sys.argv[1], timeout=120).wait_for_workers(1, timeout=120)", self.address],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        if joined.returncode != 0:
            self.address = None

    def close(self):
        for process in (self.workers, self.scheduler):
            if process is not None:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                process.wait()


def killed_workers_and_lost_scheduler(example, cli, fixtures):
    """A worker killed under a batch: the records of one plain run. Every
    worker gone, or the scheduler lost: an error in time, the index kept."""
    checks = []
    with tempfile.TemporaryDirectory() as scratch:
        tree = make_tree(scratch, fixtures)
        plain = plain_run(cli, candidates(tree))
        os.mkdir(os.path.join(scratch, "index"))
        out = os.path.join(scratch, "index", "index.jsonl")
        earlier = b'{"path":"an earlier index"}\n'

        # The first filter kills the worker that runs it (its parent); the
        # worker's nanny starts another and the batch runs again.
        kill_worker = wrapper(scratch, "kill-worker", "mkdir %s/worker-killed 2>/dev/null && kill -KILL $PPID"
                              % scratch, cli)
        local = ["--workers", "2", "--batch", "4"]
        status, message = run_example(example, local + ["--cli", kill_worker, "--out", out, tree])
        got = read_index(out)
        if status != 0 or got != plain or not os.path.isdir(os.path.join(scratch, "worker-killed")):
            checks.append("local cluster, a worker killed once: exit %s, records %s the plain run's\n%s"
                          % (status, "equal to" if got == plain else "unlike", message))

        # Every filter kills its worker: each batch's workers die until the
        # scheduler gives it up.
        always = wrapper(scratch, "kill-every-worker", "kill -KILL $PPID", cli)
        with open(out, "wb") as f:
            f.write(earlier)
        status, message = run_example(example, local + ["--cli", always, "--out", out, tree])
        kept_as_it_was("local cluster, every worker killed", out, earlier, status, message,
                       r"workers died|no worker is left", checks)

        # A scheduler with a worker apart: a worker killed once, then every
        # worker gone, then the scheduler lost.
        cases = (
            ("a worker killed once", "mkdir %s/address-killed 2>/dev/null && kill -KILL $PPID" % scratch, None),
            # The filter runs in a session of its own: the workers' group is
            # the worker's.
            ("every worker gone", "kill -KILL -$(ps -o pgid= $PPID | tr -d ' ')", r"no worker is left in the cluster"),
            ("the scheduler lost", "kill -KILL {scheduler}; sleep 1", r"the scheduler was lost"),
        )
        for what, before, wanted in cases:
            cluster = Cluster(scratch, what.replace(" ", "-"))
            try:
                if cluster.address is None:
                    checks.append("%s: the scheduler or its worker did not start" % what)
                    continue
                script = wrapper(scratch, what.replace(" ", "-") + ".sh",
                                 before.format(scheduler=cluster.scheduler.pid), cli)
                with open(out, "wb") as f:
                    f.write(earlier)
                status, message = run_example(example, ["--scheduler", cluster.address, "--worker-wait", "5",
                                                        "--batch", "4", "--cli", script, "--out", out, tree])
                if wanted is None:
                    got = read_index(out)
                    if status != 0 or got != plain:
                        checks.append("scheduler address, %s: exit %s, records %s the plain run's\n%s"
                                      % (what, status, "equal to" if got == plain else "unlike", message))
                else:
                    problems = []
                    kept_as_it_was("scheduler address, " + what, out, earlier, status, message, wanted, problems)
                    checks.extend("scheduler address, %s: %s" % (what, p) for p in problems)
                    print("  its scheduler %s, its workers %s" % (
                        "runs" if cluster.scheduler.poll() is None else "is gone",
                        "run" if cluster.workers.poll() is None else "are gone"))
            finally:
                cluster.close()
    return checks


def full_disk(example, cli, fixtures):
    """The index's folder fills up mid-run: exit 3 with the reason, the
    earlier index whole, nothing cut in the middle and no temporary left.
    The folder is a tmpfs of 16 KiB in a mount namespace of our own; where
    user namespaces are not allowed, a file size limit (RLIMIT_FSIZE) makes
    the write fail the same way, part way through."""
    checks = []
    with tempfile.TemporaryDirectory() as scratch:
        tree = make_tree(scratch, fixtures, copies=300)
        disk = os.path.join(scratch, "disk")
        os.mkdir(disk)
        out = os.path.join(disk, "index.jsonl")
        earlier = plain_run(cli, candidates(fixtures))
        saved = os.path.join(scratch, "earlier.jsonl")
        with open(saved, "wb") as f:
            f.write(earlier)
        args = ["--workers", "1", "--batch", "20", "--cli", cli, "--out", out, tree]
        probe = subprocess.run(["unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
                                "mount -t tmpfs -o size=16k orvanta-full '%s'" % disk],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        if probe.returncode == 0:
            script = ('mount -t tmpfs -o size=16k orvanta-full "$DISK" && cp "$SAVED" "$DISK/index.jsonl" || exit 99\n'
                      '"$@" 2>"$RECORD.err"; echo $? >"$RECORD.status"\n'
                      'cp "$DISK/index.jsonl" "$RECORD.after"; ls -A "$DISK" >"$RECORD.left"\n')
            record = os.path.join(scratch, "full")
            status, message = run_example("unshare", ["--user", "--map-root-user", "--mount", "env", "DISK=" + disk,
                                                      "SAVED=" + saved, "RECORD=" + record, "sh", "-c", script, "sh",
                                                      example] + args)
            if status is None or not os.path.exists(record + ".status"):
                checks.append("the run on a full tmpfs: %s" % message)
                return checks
            with open(record + ".err") as f:
                message = f.read()
            with open(record + ".status") as f:
                status = int(f.read())
            with open(record + ".left") as f:
                left = f.read().split()
            shutil.copyfile(record + ".after", out)
            wanted = "No space left on device"
        else:
            shutil.copyfile(saved, out)

            def limit():
                resource.setrlimit(resource.RLIMIT_FSIZE, (16384, 16384))

            status, message = run_example(example, args, preexec_fn=limit)
            left = os.listdir(disk)
            wanted = "File too large"
        if left != ["index.jsonl"]:
            checks.append("the full disk holds %s" % left)
        kept_as_it_was("full disk (%s)" % ("a tmpfs" if probe.returncode == 0 else "RLIMIT_FSIZE"), out, earlier,
                       status, message, wanted + r".*left as it was", checks)
    return checks


def resume_room(example, cli, fixtures):
    """--resume with every file changed needs room for the earlier index and
    one more, no more, even with every batch's records passed through the
    file beside the index (--hold 0): its folder is a tmpfs of that size (and
    a few pages), in a mount namespace of our own."""
    checks = []
    with tempfile.TemporaryDirectory() as scratch:
        tree = make_tree(scratch, fixtures, copies=600)
        time.sleep(2.5)
        saved = os.path.join(scratch, "earlier.jsonl")
        status, message = run_example(example, ["--workers", "1", "--cli", cli, "--out", saved, tree])
        if status != 0:
            return ["the first run: exit %s\n%s" % (status, message)]
        size = os.path.getsize(saved)
        # Every file changes (its change time): every record is made again.
        for path in candidates(tree):
            os.utime(path)
        disk = os.path.join(scratch, "disk")
        os.mkdir(disk)
        record = os.path.join(scratch, "room")
        script = ('mount -t tmpfs -o size=%d orvanta-room "$DISK" && cp "$SAVED" "$DISK/index.jsonl" || exit 99\n'
                  '"$@" 2>"$RECORD.err"; echo $? >"$RECORD.status"\n'
                  'cp "$DISK/index.jsonl" "$RECORD.after"\n') % (2 * size + 8 * 4096)
        status, message = run_example("unshare", ["-m", "env", "DISK=" + disk, "SAVED=" + saved, "RECORD=" + record,
                                                  "sh", "-c", script, "sh", example, "--workers", "1", "--resume",
                                                  "--hold", "0", "--cli", cli, "--out",
                                                  os.path.join(disk, "index.jsonl"), tree])
        if not os.path.exists(record + ".status"):
            return ["the run on a tmpfs of twice the index: exit %s\n%s" % (status, message)]
        with open(record + ".status") as f:
            status = int(f.read())
        with open(record + ".err") as f:
            message = f.read()
        with open(record + ".after", "rb") as f:
            after = without_identity(f.read())
        plain = plain_run(cli, candidates(tree))
        if status != 0 or after != plain or "0 records reused" not in message:
            checks.append("--resume, every file changed, on twice the index's room (%d bytes): exit %s, index %s "
                          "the plain run's\n%s" % (2 * size, status, "equal to" if after == plain else "unlike",
                                                     message))
        else:
            print("--resume, every file changed, in twice the index's room (%d + 32 KiB): whole" % (2 * size))
    return checks


def identities_hold(records):
    """Problems with the identities records carry: each must be the file's
    own (device, inode, size, times) or null."""
    problems = []
    for line in records.splitlines():
        record = json.loads(line)
        if "error" in record:
            continue
        path = re.sub(rb"\\x([0-9a-f]{2})", lambda m: bytes([int(m.group(1), 16)]), record["path_bytes"].encode())
        info = os.stat(path)
        wanted = {"dev": info.st_dev, "ino": info.st_ino, "size": info.st_size, "mtime_ns": info.st_mtime_ns,
                  "ctime_ns": info.st_ctime_ns}
        if "identity" not in record or record["identity"] not in (None, wanted):
            problems.append("%s: identity %s, the file's %s" % (path, record.get("identity", "missing"), wanted))
    return problems


def resume(example, cli, fixtures):
    """--resume feeds the filter only the files that gave error records, are
    not in the earlier index or are not the files its records describe (by
    their identity, never by a time), and its index is the plain run's. An
    index it cannot take is refused, and kept."""
    checks = []
    with tempfile.TemporaryDirectory() as scratch:
        tree = make_tree(scratch, fixtures)
        sub = os.path.join(os.fsencode(tree), b"sub")
        dll = os.path.join(fixtures, "pe32_icons.dll")
        for name in (b"gone.dll", b"changed.dll", b"later.dll"):
            shutil.copyfile(dll, os.path.join(sub, name))
        shutil.copyfile(os.path.join(fixtures, "ne_icons.icl"), os.path.join(scratch, "other.icl"))
        os.symlink(dll, os.path.join(sub, b"link.dll"))
        # Files changed in the two seconds before they are read carry no
        # identity: the tree is made older than that.
        time.sleep(2.5)
        out = os.path.join(scratch, "index.jsonl")
        status, message = run_example(example, ["--workers", "2", "--cli", cli, "--out", out, tree])
        if status != 0:
            checks.append("the first run: exit %s\n%s" % (status, message))
            return checks
        with open(out, "rb") as f:
            first = f.read()
        checks.extend(identities_hold(first))
        if first.count(b'"identity":{') < first.count(b"\n") - 1:  # junk.dll gives an error record
            checks.append("records without an identity:\n" + first.decode(errors="replace"))

        os.remove(os.path.join(sub, b"gone.dll"))
        shutil.copyfile(os.path.join(fixtures, "ne_icons.icl"), os.path.join(sub, b"changed.dll"))
        shutil.copyfile(os.path.join(fixtures, "pe32plus_icons.exe"), os.path.join(sub, b"new.exe"))
        # The link now names another file, older than the index; later.dll
        # changes and keeps its times; and the index's own time moves an
        # hour ahead, as an edit or a clock ahead leaves it.
        os.remove(os.path.join(sub, b"link.dll"))
        os.symlink(os.path.join(scratch, "other.icl"), os.path.join(sub, b"link.dll"))
        later = os.path.join(sub, b"later.dll")
        times = os.stat(later)
        shutil.copyfile(os.path.join(fixtures, "pe32_noversion.exe"), later)
        os.utime(later, ns=(times.st_atime_ns, times.st_mtime_ns))
        hour = 3600 * 10**9
        os.utime(out, ns=(time.time_ns() + hour, time.time_ns() + hour))
        time.sleep(2.5)
        fed = os.path.join(scratch, "fed")
        os.mkdir(fed)
        logging = wrapper(scratch, "log-names", 'f=$(mktemp %s/names.XXXXXX); cat >"$f"; exec <"$f"' % fed, cli)
        status, message = run_example(example, ["--workers", "2", "--resume", "--cli", logging, "--out", out, tree])
        names = set()
        for name in os.listdir(fed):
            with open(os.path.join(fed, name), "rb") as f:
                names.update(n for n in f.read().split(b"\0") if n)
        wanted = {os.path.join(sub, n) for n in (b"junk.dll", b"changed.dll", b"new.exe", b"link.dll", b"later.dll")}
        with open(out, "rb") as f:
            got = f.read()
        plain = plain_run(cli, candidates(tree))
        if status != 0 or names != wanted or without_identity(got) != plain:
            checks.append("--resume: exit %s; read again %s (wanted %s); index %s the plain run's\n%s"
                          % (status, sorted(names), sorted(wanted),
                             "equal to" if without_identity(got) == plain else "unlike", message))
        checks.extend(identities_hold(got))
        if "resume: %d records reused, 5 files read again" % (plain.count(b"\n") - 5) not in message:
            checks.append("--resume's summary: " + message)

        # Indexes it cannot take, whatever their lines hold: left as they
        # were, exit 2.
        lines = got.splitlines(keepends=True)
        number = re.sub(rb'"path_bytes":"[^"]*"', b'"path_bytes":7', lines[0])
        for what, damaged, wanted_message in (
                ("cut short", got[:-10], "ends in a record cut short"),
                ("out of order", lines[1] + lines[0] + b"".join(lines[2:]), "not in the order"),
                ("not records", b"[]\n" + got, "not a record"),
                ("a path_bytes that is a number", number + b"".join(lines[1:]), "not a record"),
                ("a record twice", lines[0] + got, "not in the order"),
                ("an identity that is text", lines[0].replace(b'"identity":{"dev":', b'"identity":{"dev":"1') +
                 b"".join(lines[1:]), "not a record"),
        ):
            with open(out, "wb") as f:
                f.write(damaged)
            status, message = run_example(example, ["--workers", "1", "--resume", "--cli", cli, "--out", out, tree])
            with open(out, "rb") as f:
                after = f.read()
            if status != 2 or wanted_message not in message or after != damaged or os.path.exists(out + ".part"):
                checks.append("--resume on an index %s: exit %s, index %s\n%s"
                              % (what, status, "kept" if after == damaged else "changed", message))
    return checks


def records_but(records, path):
    """The records without path's, and path's."""
    key = escaped(path)
    kept, its = [], []
    for line in records.splitlines(keepends=True):
        (its if json.loads(line)["path_bytes"] == key else kept).append(line)
    return b"".join(kept), its


def crashes_and_slow_batches(example, cli, fixtures):
    """A file that crashes the filter, or hangs it, is found by splitting
    its batch: it gets an error record that says so, the others theirs, and
    the run goes on (exit 1). One slow batch holds no other back."""
    checks = []
    with tempfile.TemporaryDirectory() as scratch:
        tree = make_tree(scratch, fixtures)
        dll = os.path.join(fixtures, "pe32_icons.dll")
        for name in ("sub/crash.dll", "sub/hang.dll", "a_slow.dll"):
            shutil.copyfile(dll, os.path.join(tree, name))
        out = os.path.join(scratch, "index.jsonl")
        every = candidates(tree)
        for what, name, kind, before, extra in (
                ("a filter that dies by SIGSEGV on one file", "crash.dll", "crashed",
                 'if grep -q crash.dll "$f"; then rm "$f"; kill -SEGV $$; fi', ["--retries", "1"]),
                ("a filter that hangs on one file", "hang.dll", "timed-out",
                 'if grep -q hang.dll "$f"; then rm "$f"; sleep 600; fi', ["--retries", "0", "--batch-time", "5"]),
        ):
            script = wrapper(scratch, kind, 'f=$(mktemp); cat >"$f"; exec <"$f"\n' + before + '\nrm "$f"', cli)
            status, message = run_example(example, ["--workers", "2", "--batch", "4", "--cli", script, "--out", out,
                                                    tree] + extra)
            if status != 1:
                checks.append("%s: exit %s (1 wanted)\n%s" % (what, status, message))
                continue
            path = os.path.join(os.fsencode(tree), b"sub", name.encode())
            rest, its = records_but(read_index(out), path)
            plain_rest, _ = records_but(plain_run(cli, every), path)
            record = json.loads(its[0]) if len(its) == 1 else {}
            error = record.get("error", {})
            if rest != plain_rest or error.get("kind") != kind or record.get("path") != os.fsdecode(path):
                checks.append("%s: its record %s; the others %s the plain run's\n%s"
                              % (what, its, "equal to" if rest == plain_rest else "unlike", message))
            if kind == "crashed" and "SIGSEGV" not in error.get("message", ""):
                checks.append("%s: the record does not say how: %s" % (what, error))
            if "%s: " % os.fsdecode(path) not in message:
                checks.append("%s: the file is not named on standard error\n%s" % (what, message))
            print("%s: %s" % (what, its[0].decode(errors="replace").strip() if its else "no record"))

        # a_slow.dll's batch (the first of the listing) waits until every
        # other batch has run, up to a minute: written in the listing's order
        # with a few batches in flight, the others would wait for it. Their
        # records wait in memory, or in the file beside the index (--hold 0).
        others = len(every) - 1
        for held in ([], ["--hold", "0"]):
            ran = os.path.join(scratch, "ran%d" % len(held))
            os.mkdir(ran)
            slow = wrapper(scratch, "slow", """f=$(mktemp); cat >"$f"; exec <"$f"
if grep -q a_slow.dll "$f"; then
  i=0
  while [ $(ls %(ran)s | wc -l) -lt %(others)d ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done
  ls %(ran)s | wc -l > %(ran)s.seen
else
  mktemp %(ran)s/XXXXXX >/dev/null
fi
rm \"$f\"""" % {"ran": ran, "others": others}, cli)
            status, message = run_example(example, ["--workers", "2", "--batch", "1", "--cli", slow, "--out", out,
                                                    tree] + held)
            with open(ran + ".seen") if os.path.exists(ran + ".seen") else open(os.devnull) as f:
                seen = f.read().strip()
            what = "one slow batch%s" % (", the others' records in the file" if held else "")
            if status != 0 or seen != str(others) or read_index(out) != plain_run(cli, every):
                checks.append("%s: exit %s; %s of %d other batches ran while it waited\n%s"
                              % (what, status, seen or "no count:", others, message))
            else:
                print("%s: the %d others ran meanwhile" % (what, others))
    return checks


def workers_that_do_not_see(example, cli, fixtures):
    """Workers apart, each on a loopback address of its own (a host, for the
    scheduler): one sees an empty folder where the tree is (a tmpfs over it,
    in a mount namespace of its own), one has no orvanta-cli on its PATH, one
    is well. The two are left out, each named, and the index is the plain
    run's; with the well one gone, the run fails and keeps the index. A
    filter that does not find the listed files (its own mount namespace)
    gets its host left out; a file gone since the listing has no record."""
    checks = []
    with tempfile.TemporaryDirectory() as scratch:
        tree = make_tree(scratch, fixtures)
        every = candidates(tree)
        plain = plain_run(cli, every)
        out = os.path.join(scratch, "index.jsonl")
        # The client finds a broken orvanta-cli first on its PATH, the
        # workers theirs on their own.
        client_bin, worker_bin = os.path.join(scratch, "client-bin"), os.path.join(scratch, "worker-bin")
        for folder in (client_bin, worker_bin):
            os.mkdir(folder)
        with open(os.path.join(client_bin, "orvanta-cli"), "w") as f:
            f.write("#!/bin/sh\necho the client's own >&2\nexit 3\n")
        os.chmod(os.path.join(client_bin, "orvanta-cli"), 0o755)
        os.symlink(os.path.abspath(cli), os.path.join(worker_bin, "orvanta-cli"))
        hide = os.path.join(worker_bin, "hide")
        # A filter that sees an empty folder where the tree is, as a host
        # whose mount went away under it.
        with open(hide, "w") as f:
            f.write("#!/bin/sh\nexec unshare -m sh -c 'mount -t tmpfs hidden \"$0\" && exec orvanta-cli \"$@\"' %s \"$@\"\n"
                    % tree)
        os.chmod(hide, 0o755)
        base = [p for p in os.environ["PATH"].split(os.pathsep) if not os.path.exists(os.path.join(p, "orvanta-cli"))]
        cluster = Apart(scratch)
        try:
            if not cluster.address:
                return ["the scheduler did not start"]
            well = cluster.worker("127.0.0.2", [worker_bin] + base)
            cluster.worker("127.0.0.3", [worker_bin] + base, "mount -t tmpfs empty '%s' &&" % tree)
            cluster.worker("127.0.0.4", base)
            if not cluster.joined(3):
                return ["the workers did not join"]
            env = dict(os.environ, PATH=os.pathsep.join([client_bin] + base))
            status, message = run_example(example, ["--scheduler", cluster.address, "--batch", "3", "--out", out,
                                                    tree], env=env)
            named = all(re.search(r"127\.0\.0\.%d.*left out: %s" % (n, why), message)
                        for n, why in ((3, "does not see"), (4, ".*orvanta-cli")))
            if status != 0 or read_index(out) != plain or not named or "127.0.0.2" in message:
                checks.append("three workers, one well: exit %s, records %s the plain run's, the others %s\n%s"
                              % (status, "equal to" if read_index(out) == plain else "unlike",
                                 "named" if named else "not named", message))
            else:
                print("three workers, one well: the plain run's records; left out:\n  " + "\n  ".join(
                    line for line in message.splitlines() if "left out" in line))

            # --resume on the complete index, and a run, with no worker that
            # sees the tree: exit 3, the index kept.
            with open(out, "rb") as f:
                before = f.read()
            cluster.stop(well)
            if not cluster.joined(2):
                return checks + ["the scheduler did not see the worker go"]
            for args in (["--resume"], []):
                status, message = run_example(example, ["--scheduler", cluster.address, "--worker-wait", "5",
                                                        "--out", out, tree] + args, env=env)
                kept_as_it_was("no worker sees the tree%s" % (", --resume" if args else ""), out, before, status,
                               message, r"no worker sees", checks)

            # A worker that passes the start's check but whose filter does not
            # find the listed files: its host is left out once another finds
            # them, and no record says "not found".
            well = cluster.worker("127.0.0.2", [worker_bin] + base)
            cluster.worker("127.0.0.5", [worker_bin] + base, env={"ORVANTA_HIDE": "1"})
            if not cluster.joined(4):
                return checks + ["the workers did not join again"]
            chooser = os.path.join(scratch, "chooser")
            with open(chooser, "w") as f:
                f.write('#!/bin/sh\nif [ -n "$ORVANTA_HIDE" ]; then exec %s "$@"; fi\nexec orvanta-cli "$@"\n' % hide)
            os.chmod(chooser, 0o755)
            status, message = run_example(example, ["--scheduler", cluster.address, "--batch", "1", "--cli",
                                                    chooser, "--out", out, tree], env=env)
            got = read_index(out)
            if status != 0 or got != plain or not re.search(r"127\.0\.0\.5.*left out: did not find", message):
                checks.append("a filter that does not find the files: exit %s, records %s the plain run's\n%s"
                              % (status, "equal to" if got == plain else "unlike", message))
            else:
                print("a filter that does not find the files: " + next(
                    line for line in message.splitlines() if "127.0.0.5" in line))
        finally:
            cluster.close()

        # A file that goes away between the listing and its batch: not found
        # where the tree is seen, so no record (exit 1), never "not found".
        gone = os.path.join(os.fsencode(tree), b"sub", b"odd,3.dll")
        remove = wrapper(scratch, "remove", "rm -f '%s'" % os.fsdecode(gone), cli)
        status, message = run_example(example, ["--workers", "1", "--batch", "100", "--cli", remove, "--out", out,
                                                tree])
        got = read_index(out)
        wanted = plain_run(cli, [n for n in every if n != gone])
        if status != 1 or got != wanted or b"not-found" in got or "gone" not in message:
            checks.append("a file gone since the listing: exit %s, records %s the plain run's of the rest\n%s"
                          % (status, "equal to" if got == wanted else "unlike", message))
    return checks


class Apart:
    """A scheduler on the loopback and workers started one by one, each
    listening on an address of its own, in a session of its own, optionally
    after a command in a mount namespace of its own."""

    def __init__(self, scratch):
        self.file = os.path.join(scratch, "apart.json")
        self.processes = []
        self.address = None
        self.scheduler = self.start([sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1",
                                     "--port", "0", "--no-dashboard", "--scheduler-file", self.file])
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            try:
                with open(self.file) as f:
                    self.address = json.load(f)["address"]
                return
            except (OSError, ValueError, KeyError):
                time.sleep(0.2)

    def start(self, command, env=None):
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   start_new_session=True, env=env)
        self.processes.append(process)
        return process

    def worker(self, host, path, before="", env=None):
        command = [sys.executable, "-m", "distributed.cli.dask_worker", self.address, "--host", host,
                   "--nworkers", "1", "--nthreads", "1", "--no-dashboard"]
        environment = dict(os.environ, PATH=os.pathsep.join(path), **(env or {}))
        if before:
            command = ["unshare", "-m", "sh", "-c", before + ' exec "$@"', "sh"] + command
        return self.start(command, environment)

    def joined(self, count):
        return subprocess.run(
            [sys.executable, "-c", "import sys; from distributed import Client; "
             "c = Client(sys.argv[1], timeout=120); c.wait_for_workers(int(sys.argv[2]), timeout=120)\n"
             "import time\nwhile len(c.scheduler_info()['workers']) != int(sys.argv[2]): time.sleep(0.2)",
             self.address, str(count)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False,
            timeout=180).returncode == 0

    @staticmethod
    def stop(process):
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()

    def close(self):
        for process in reversed(self.processes):
            self.stop(process)


SOCKETS = r"""
import os, sys
def parent(pid):
    with open("/proc/%d/stat" % pid) as f:
        return int(f.read().rsplit(")", 1)[1].split()[1])
client = parent(int(sys.argv[1]))  # the worker's parent: the local cluster's process
pids = {client}
for name in os.listdir("/proc"):
    try:
        if name.isdigit() and parent(int(name)) == client:
            pids.add(int(name))
    except OSError:
        pass
inodes = set()
for pid in pids:
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            link = os.readlink("/proc/%d/fd/%s" % (pid, fd))
        except OSError:
            continue
        if link.startswith("socket:["):
            inodes.add(link[8:-1])
with open(sys.argv[2], "w") as out:
    for table in ("tcp", "tcp6"):
        with open("/proc/net/" + table) as f:
            for line in f.read().splitlines()[1:]:
                fields = line.split()
                if fields[3] == "0A" and fields[9] in inodes:  # listening
                    out.write(fields[1] + "\n")
"""


def loopback_only(example, cli, fixtures):
    """Every socket the local cluster's processes listen on (scheduler,
    workers, nannies, dashboards), seen while a filter runs, is bound to the
    loopback."""
    checks = []
    with tempfile.TemporaryDirectory() as scratch:
        tree = make_tree(scratch, fixtures)
        finder = os.path.join(scratch, "sockets.py")
        with open(finder, "w") as f:
            f.write(SOCKETS)
        seen = os.path.join(scratch, "listening")
        look = wrapper(scratch, "look", "mkdir %s/looked 2>/dev/null && %s %s $PPID %s"
                       % (scratch, sys.executable, finder, seen), cli)
        out = os.path.join(scratch, "index.jsonl")
        status, message = run_example(example, ["--workers", "2", "--cli", look, "--out", out, tree])
        if status != 0 or not os.path.exists(seen):
            return ["exit %s, sockets %s\n%s" % (status, "seen" if os.path.exists(seen) else "not seen", message)]
        with open(seen) as f:
            addresses = f.read().split()
        loopback = ("0100007F", "00000000000000000000000001000000")
        outside = [a for a in addresses if a.rsplit(":", 1)[0] not in loopback]
        # The scheduler, its dashboard, and each worker, its nanny and its
        # dashboard: at least those of the scheduler and one worker.
        if len(addresses) < 4 or outside:
            checks.append("%d listening sockets, on other addresses than the loopback: %s" % (len(addresses),
                                                                                            outside))
        else:
            print("local cluster: %d listening sockets, all on the loopback" % len(addresses))
    return checks


def main():
    example, cli, fixtures = sys.argv[1:4]
    try:
        import distributed  # noqa: F401
    except ImportError:
        print("FAILED: /usr/bin/python3 cannot import distributed (apt-get install python3-distributed)")
        return 1
    status = 0 if os.environ.get("ORVANTA_DASK_SCENARIOS") else killed_filter_and_failed_runs(example, cli, fixtures)
    scenarios = [loopback_only, killed_workers_and_lost_scheduler, full_disk, resume, resume_room,
                 crashes_and_slow_batches, workers_that_do_not_see]
    # ORVANTA_DASK_SCENARIOS=a,b runs only those (by name), when mending one.
    only = os.environ.get("ORVANTA_DASK_SCENARIOS")
    if only:
        scenarios = [s for s in scenarios if s.__name__ in only.split(",")]
    for scenario in scenarios:
        for check in scenario(example, cli, fixtures):
            print("FAILED: %s: %s" % (scenario.__name__, check))
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
