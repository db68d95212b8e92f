#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The README's GNU parallel and Spark commands, taken from the README as
written, run on a tree whose names hold a newline, commas, spaces and a byte
that is not UTF-8, with junk and a copy cut short among them. Each must give
the records of one plain run, byte for byte (Spark: line for line), and a
filter killed in the middle, or a full disk under the index, must fail the
run, never end it cleanly.

Spark is not a Debian package: its RDD.pipe is re-enacted as pyspark does it
(the command split by shlex, each element written as str(element) + "\\n" in
UTF-8, the output read back as UTF-8 lines, checkCode raising on a status
other than 0).

Usage: pipelines_readme_test.py README ORVANTA_CLI FIXTURES
"""
import json
import os
import re
import shlex
import shutil
import stat
import subprocess
import sys
import tempfile

README, CLI, FIXTURES = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED:", what)


def readme_section():
    text = open(README, encoding="utf-8").read()
    start = text.index("## Pipelines and clusters")
    return text[start:text.index("\n## ", start + 1)]


def indented_block_after(section, marker):
    """The indented code block that holds marker, as lines without their indent."""
    lines = section.split("\n")
    at = next(i for i, line in enumerate(lines) if marker in line)
    first = at
    while first > 0 and lines[first - 1].startswith("      "):
        first -= 1
    last = at
    while last + 1 < len(lines) and lines[last + 1].startswith("      "):
        last += 1
    return "\n".join(line[6:] for line in lines[first:last + 1])


def make_tree(root):
    dll = os.path.join(FIXTURES, "pe32_icons.dll")
    ico = os.path.join(FIXTURES, "multi.ico")
    folder = os.path.join(root, "archive")
    os.makedirs(os.path.join(folder, "many"))
    # Enough names for many blocks of 1 KiB.
    for i in range(60):
        shutil.copy(dll if i % 2 else ico, os.path.join(folder, "many", "copy %02d.dll" % i))
    hostile = [b"a\nb.exe", b"x.dll,0", b"comma, and space.dll", b"not \xff utf-8.dll", b"-", b"tab\there.dll"]
    for name in hostile:
        shutil.copy(dll, os.path.join(os.fsencode(folder), name))
    with open(os.path.join(folder, "junk.exe"), "wb") as f:
        f.write(b"plain text\n")
    with open(dll, "rb") as f:
        whole = f.read()
    with open(os.path.join(folder, "cut.dll"), "wb") as f:
        f.write(whole[: len(whole) // 2])
    return folder


def sorted_names(folder):
    """Every file of the tree as bytes, in one order for every run."""
    out = subprocess.run(["find", folder, "-type", "f", "-print0"], check=True, capture_output=True).stdout
    return [n for n in out.split(b"\0") if n]


def plain_run(names):
    run = subprocess.run([CLI, "info", "--files-from", "-", "-0", "--json-lines"],
                         input=b"".join(n + b"\0" for n in names), capture_output=True)
    check(run.returncode == 1, "the plain run says some files gave error records (%d)" % run.returncode)
    return run.stdout


def fake_cli(bin_folder):
    """An orvanta-cli that dies by SIGKILL on a block naming "poison"."""
    path = os.path.join(bin_folder, "orvanta-cli")
    with open(path, "w") as f:
        f.write("#!/bin/sh\n"
                "list=$(mktemp); cat > \"$list\"\n"
                "if grep -q poison \"$list\"; then rm -f \"$list\"; kill -KILL $$; fi\n"
                "exec %s \"$@\" < \"$list\"\n" % shlex.quote(CLI))
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


def test_parallel(root, folder, expected):
    command = indented_block_after(readme_section(), "parallel --pipe")
    check("--recend '\\0'" in command and "--halt now,fail=1" in command, "the README's parallel command")
    # Blocks of 1 KiB instead of 1 MiB, so that the small tree makes many.
    command = command.replace("/srv/archive", shlex.quote(folder)).replace("--block 1M", "--block 1k")
    bin_folder = os.path.join(root, "bin")
    os.makedirs(bin_folder, exist_ok=True)
    os.symlink(CLI, os.path.join(bin_folder, "orvanta-cli"))
    env = dict(os.environ, PATH=bin_folder + os.pathsep + os.environ["PATH"])
    work = os.path.join(root, "work")
    os.mkdir(work)
    index = os.path.join(work, "index.jsonl")
    # The command as written, in the folder where it writes its index.
    run = subprocess.run(["bash", "-c", command], env=env, capture_output=True, cwd=work)
    check(run.returncode == 0, "parallel: a run with junk files ends with 0 (%d: %s)" % (run.returncode, run.stderr))
    with open(index, "rb") as f:
        got = f.read()
    check(got == expected, "parallel: the records of one plain run, byte for byte")

    # The index's disk is full (a tmpfs of two pages in a mount namespace of
    # our own, the earlier index on it): the command fails and the earlier
    # index is as it was.
    disk = os.path.join(root, "disk")
    os.mkdir(disk)
    record = os.path.join(root, "full")
    script = ('mount -t tmpfs -o size=8k orvanta-full "$DISK" || exit 99\n'
              'cd "$DISK" && printf \'{"earlier":1}\\n\' > index.jsonl || exit 99\n'
              'bash -c "$COMMAND" 2>"$RECORD.err"; echo $? > "$RECORD.status"\n'
              'cp index.jsonl "$RECORD.index"\n')
    full = subprocess.run(["unshare", "-m", "sh", "-c", script], capture_output=True,
                          env=dict(env, DISK=disk, RECORD=record, COMMAND=command))
    check(full.returncode == 0 and os.path.exists(record + ".status"),
          "parallel: the full disk could not be set up (%d: %s)" % (full.returncode, full.stderr))
    if os.path.exists(record + ".status"):
        with open(record + ".status") as f:
            status = int(f.read())
        with open(record + ".index", "rb") as f:
            kept = f.read()
        with open(record + ".err", "rb") as f:
            told = f.read()
        check(len(expected) > 8192, "parallel: the records fill the small disk (%d bytes)" % len(expected))
        check(status != 0 and b"No space left on device" in told,
              "parallel: a full disk fails the run (%d: %s)" % (status, told[-300:]))
        check(kept == b'{"earlier":1}\n', "parallel: on a full disk the earlier index is kept (%r)" % kept[:100])

    # A filter killed in the middle stops the run with its status, and the
    # index is the earlier one.
    os.remove(os.path.join(bin_folder, "orvanta-cli"))
    fake_cli(bin_folder)
    shutil.copy(os.path.join(FIXTURES, "pe32_icons.dll"), os.path.join(folder, "many", "poison.dll"))
    run = subprocess.run(["bash", "-c", command], env=env, capture_output=True, cwd=work)
    os.remove(os.path.join(folder, "many", "poison.dll"))
    check(run.returncode == 128 + 9, "parallel: a killed filter fails the run (%d)" % run.returncode)
    with open(index, "rb") as f:
        check(f.read() == expected, "parallel: after a killed filter the earlier index is kept")


class PipedRdd:
    """pyspark's RDD.pipe, re-enacted: one process per partition."""

    def __init__(self, partitions):
        self.partitions = partitions

    def pipe(self, command, env=None, checkCode=False):
        out = []
        for part in self.partitions:
            proc = subprocess.Popen(shlex.split(command), env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
            data = b"".join((str(e).rstrip("\n") + "\n").encode("utf-8") for e in part)
            stdout, _ = proc.communicate(data)
            if checkCode and proc.returncode:
                raise RuntimeError("Pipe function `%s' exited with error code %d" % (command, proc.returncode))
            out.extend(line.decode("utf-8").rstrip("\n") for line in stdout.splitlines(keepends=True))
        return PipedRdd([out])

    def saveAsTextFile(self, where):
        self.saved = [line for part in self.partitions for line in part]


class FakeContext:
    def parallelize(self, items, numSlices):
        size = max(1, -(-len(items) // numSlices))
        return PipedRdd([items[i:i + size] for i in range(0, len(items), size)])


def test_spark(root, folder, names, expected):
    code = indented_block_after(readme_section(), "paths.pipe(")
    bin_folder = os.path.join(root, "spark-bin")
    os.makedirs(bin_folder)
    os.symlink(CLI, os.path.join(bin_folder, "orvanta-cli"))
    os.environ["PATH"] = bin_folder + os.pathsep + os.environ["PATH"]
    # What a driver holds: str paths, as os.walk gives them.
    all_paths = [os.fsdecode(n) for n in names]
    scope = {"sc": FakeContext(), "all_paths": all_paths}
    exec(code.replace("hdfs:///index", os.path.join(root, "spark")), scope)
    got = scope["records"].saved if hasattr(scope["records"], "saved") else None
    want = expected.decode("utf-8").splitlines()
    check(got == want, "spark: the records of one plain run, line for line")
    # Each record names its file: path_bytes gives the name's bytes back.
    back = []
    for line in got or []:
        escaped = json.loads(line)["path_bytes"]
        back.append(re.sub(rb"\\x([0-9a-f]{2})", lambda m: bytes([int(m.group(1), 16)]), escaped.encode()))
    check(back == names, "spark: every name comes back from path_bytes")


def documented_kinds():
    """The kinds of error record the man page lists."""
    page = open(os.path.join(os.path.dirname(README), "data", "orvanta-cli.1"), encoding="utf-8").read()
    start = page.index("kind one of")
    part = page[start:page.index("\n.PP", start)]
    return {m.replace("\\-", "-") for m in re.findall(r"^\.BR? (\S+)", part, re.M)}


def test_documented_kinds(root, folder, expected):
    """Every kind of error record the program gives, on the hostile tree and
    on names that are missing, folders or locations of no icon, is one the
    man page lists."""
    records = expected.splitlines()
    for command, names in ((["info"], [os.path.join(root, "missing.dll").encode(), folder.encode()]),
                           (["list"], [os.path.join(FIXTURES, "pe32_icons.dll,99").encode()])):
        run = subprocess.run([CLI] + command + ["--json-lines", "--"] + [os.fsdecode(n) for n in names],
                             capture_output=True)
        check(run.returncode == 1, "%s on names that give errors ends with 1 (%d)" % (command[0], run.returncode))
        records += run.stdout.splitlines()
    kinds = {json.loads(r)["error"]["kind"] for r in records if b'"error"' in r}
    check({"not-a-windows-executable", "truncated", "not-found", "not-regular-file", "no-such-group"} <= kinds,
          "the runs give the kinds they should (%s)" % sorted(kinds))
    listed = documented_kinds()
    check(kinds <= listed, "the man page lists every kind the program gives (%s not in %s)"
          % (sorted(kinds - listed), sorted(listed)))


def main():
    root = tempfile.mkdtemp(prefix="orvanta-readme-")
    try:
        folder = make_tree(root)
        names = sorted_names(folder)
        expected = plain_run(names)
        check(expected.count(b"\n") == len(names), "one record a name")
        test_parallel(root, folder, expected)
        test_spark(root, folder, names, expected)
        test_documented_kinds(root, folder, expected)
    finally:
        shutil.rmtree(root)
    if failures:
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
