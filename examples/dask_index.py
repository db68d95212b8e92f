#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Index a folder tree of Windows executables on a Dask cluster.

Before any work, every worker proves that it sees FOLDER's tree as this
machine does (a fingerprint: the top folder's inode and a digest of its
listing; where this machine does not see FOLDER, as most workers see it) and
that it can run orvanta-cli (by default the name, looked up on the worker's
own PATH). A worker that fails either is left out, with a warning naming it
and its host; a run with no worker left fails (exit status 3) and leaves the
earlier index as it was. Every task checks the fingerprint again.

The workers list FOLDER's tree, a task per part of it (about 50,000 entries),
and the candidate files (by extension) are handed out in batches, as the
listing finds them, to the workers, each of which runs

    orvanta-cli info --identity --files-from - -0 --json-lines

on its batch, the names on the program's standard input. The records (one
JSON object per file: path, path_bytes, icons, description, identity, or an
error object) go, in the order of the listing (depth first, names in byte
order, a folder's files before its subfolders), into one JSON Lines file
written to FILE.part as the batches finish (a batch that finishes before an
earlier one is held meanwhile, so that no batch holds the others back) and
renamed to FILE only when whole: a failed run leaves an earlier index as it
was. A batch whose orvanta-cli crashes (a signal, a status other than 0 and
1) or runs past --batch-time is split in two and run again, until the file
that does it is alone: that file gets an error record of its own (kind
"crashed" or "timed-out") and the run goes on, with exit status 1. A file the
listing found that a worker does not find is looked for on another host;
found there, the first host is left out; found nowhere, it went away and has
no record. Folders that cannot be listed are reported and make the exit
status 1 (as files that give error records do).

--resume takes the earlier FILE (one this example wrote, in the order of its
listing) and reuses its record of a file when the file's identity (device,
inode, size, modification and change times in nanoseconds, as the listing
sees it now) is the one the record carries, which orvanta-cli took before it
read the file; only the rest (error records, new files, changed files, files
of folders that could not be listed) go to the workers. The earlier index is
checked line by line against the form of a record without decoding it whole:
one that is not such an index is refused (exit status 2) and kept.

By default the cluster is a LocalCluster of worker processes on this machine
(--workers N); --scheduler ADDRESS joins a running cluster instead. Every
endpoint the local cluster opens (scheduler, dashboards) listens on the
loopback only, unless --host says otherwise. A batch whose worker died is run
again by the scheduler; when the workers keep dying, when no worker is left
for --worker-wait seconds, or the scheduler is lost, or the index cannot be
written (a full disk), the run stops with a message and exit status 3, the
earlier index as it was. Progress goes to standard error, and at the end a
summary: files, records, error records, folders that could not be listed,
and the workers that ran; --usage adds the CPU time and peak memory of each
process of the run.

Needs Debian's python3-distributed (run with /usr/bin/python3).
"""

import argparse
import codecs
import ctypes
import hashlib
import os
import re
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time

DEFAULT_TYPES = "exe,dll,ocx,cpl,scr,mun,sys,icl"
# Files per task at most. A task costs the client, the scheduler and the
# worker about 6 ms of CPU between them, whatever it holds, and its filter's
# start 2 to 3 ms. On 100,000 files and 2 workers (bench/bench_dask.py
# batch, four rounds), with listings of 50,000 entries, 10,000 to 50,000
# took the same CPU within the rounds' spread (medians 1.77 to 1.85 s; with
# 20,000, 1.82 s, 1.67 to 1.83) in the same time; 1,000 and 2,000 pay a task
# and a filter's start too often (1.7 and 1.4 times the CPU), 50,000 leaves a
# worker idle while the other ends the last batch.
MAX_BATCH = 20000
# Entries a listing task sees before it hands back the folders it did not
# reach: about 50 ms of work, five times a task's cost (with 10,000, the
# listings were half the tasks of a run).
LIST_BUDGET = 50000
# Seconds a batch may run before it is taken for hung and split.
BATCH_TIME = 600
FILTER = ["info", "--identity", "--files-from", "-", "-0", "--json-lines"]


class NothingIndexed(Exception):
    """FOLDER itself cannot be seen."""


class EarlierIndexError(Exception):
    """The index --resume was given cannot be reused."""


class RunFailed(Exception):
    """The run cannot finish (exit status 3)."""


def joined(names):
    """Names as one bytes object, NUL-terminated: a list crosses the cluster
    name by name (each pickled on its own, four times the filter's CPU)."""
    return b"\0".join(names) + b"\0" if names else b""


def split(names):
    return names.split(b"\0")[:-1]


def keep_freed_memory():
    """Has this process's malloc keep what it frees, up to 64 MiB, for its
    next buffers rather than give it back at once: a batch's names and
    records pass through buffers of a few MiB (received, read, joined), and
    each new one costs a page fault per 4 KiB, a quarter of the CPU time of
    the client and the workers. (glibc's M_MMAP_THRESHOLD, at its largest,
    and M_TRIM_THRESHOLD; elsewhere nothing changes.)"""
    try:
        libc = ctypes.CDLL(None)  # not kept: functions the workers run take this module's globals with them
        libc.mallopt(-3, 32 << 20)
        libc.mallopt(-1, 64 << 20)
    except (OSError, AttributeError):
        pass


# What runs on the workers.


def fingerprint(top):
    """The tree at top as this process sees it: ("seen", inode, digest of the
    top folder's names, a folder's marked), or ("unseen", why). The device is
    left out: each host numbers its mounts its own way."""
    try:
        info = os.stat(top)
        if not stat.S_ISDIR(info.st_mode):
            return ("unseen", "not a folder")
        with os.scandir(top) as entries:
            names = sorted(e.name + b"/" if e.is_dir(follow_symlinks=False) else e.name for e in entries)
    except OSError as error:
        return ("unseen", error.strerror or str(error))
    return ("seen", info.st_ino, hashlib.sha256(joined(names)).hexdigest())


def shown_fingerprint(seen):
    if seen[0] != "seen":
        return "cannot see it: %s" % seen[1]
    return "inode %d, listing %s" % (seen[1], seen[2][:12])


def worker_fingerprint(top):
    """fingerprint(top), held by the worker while the top folder's own
    identity and times stay the same (its names cannot have changed)."""
    from distributed import get_worker

    worker = get_worker()
    held = getattr(worker, "orvanta_fingerprints", None)
    if held is None:
        held = worker.orvanta_fingerprints = {}
    try:
        info = os.stat(top)
        key = (info.st_dev, info.st_ino, info.st_mtime_ns, info.st_ctime_ns)
    except OSError:
        key = None
    if key is not None and top in held and held[top][0] == key:
        return held[top][1]
    seen = fingerprint(top)
    if key is not None:
        held[top] = (key, seen)
    return seen


def whereami():
    from distributed import get_worker

    worker = get_worker()
    if not getattr(worker, "orvanta_keeps_memory", False):
        keep_freed_memory()
        worker.orvanta_keeps_memory = True
    return worker.address, socket.gethostname()


def check_worker(cli, top):
    """Runs on each worker at the start: its host name, its fingerprint of
    top, and why it cannot run the filter (None when it can: an empty list
    gives status 0)."""
    seen = fingerprint(top)
    try:
        run = subprocess.run([cli] + FILTER, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, timeout=120, check=False)
        problem = None if run.returncode == 0 else "%s exited %d: %s" % (
            cli, run.returncode, run.stderr.decode(errors="replace").strip()[-300:])
    except (OSError, subprocess.SubprocessError) as error:
        problem = "%s: %s" % (cli, getattr(error, "strerror", None) or error)
    return socket.gethostname(), seen, problem


def identity_text(info):
    """A file's identity as orvanta-cli's --identity writes it."""
    return b'{"dev":%d,"ino":%d,"size":%d,"mtime_ns":%d,"ctime_ns":%d}' % (
        info.st_dev, info.st_ino, info.st_size, info.st_mtime_ns, info.st_ctime_ns)


def list_tree(top, tree, folders, extensions, identities, budget):
    """Runs on a worker: lists folders (joined, a stack, the next last) depth
    first, names in byte order, a folder's files before its subfolders (links
    to folders are not followed), until about budget entries have been seen.
    Returns ("ok", the candidate files found (joined), when identities each
    one's identity (newline-separated; "-" when it cannot be read), the
    folders left to list (joined, a stack again), the folders that could not
    be listed with why), or ("wrong-tree", why) when this worker does not see
    the tree the run indexes; with the worker's address and host name."""
    where = whereami()
    seen = worker_fingerprint(top)
    if seen != tree:
        return ("wrong-tree", shown_fingerprint(seen)) + where
    # The files found, a folder's at a time, joined already: each name
    # joined to its folder by one join per folder, not a path per entry (a
    # sixth of the listing's CPU time).
    files, problems = [], []
    stack = split(folders)
    seen = 0
    while stack and seen < budget:
        folder = stack.pop()
        try:
            with os.scandir(folder) as listing:
                entries = list(listing)
            subfolders = [e.path for e in entries if e.is_dir(follow_symlinks=False)]
            names = [e.name for e in entries if e.name.rpartition(b".")[2].lower() in extensions and e.is_file()]
        except OSError as error:
            problems.append((folder, error.strerror or str(error)))
            continue
        seen += len(entries) + 1
        if names:
            names.sort()
            prefix = os.path.join(folder, b"")
            files.append(prefix + (b"\0" + prefix).join(names) + b"\0")
        subfolders.sort(reverse=True)
        stack.extend(subfolders)
    files = b"".join(files)
    known = None
    if identities:
        texts = []
        for path in split(files):
            try:
                texts.append(identity_text(os.stat(path)))
            except OSError:
                texts.append(b"-")
        known = b"\n".join(texts)
    return ("ok", files, known, joined(stack), problems) + where


def index_batch(cli, top, tree, names, count, limit):
    """Runs on a worker: one orvanta-cli process for the batch, its count
    names (joined) on the program's standard input. Returns ("ok", its JSON
    Lines, one per file, its exit status: 1 when some are error records),
    ("crashed", why) when it died or gave less,
    ("timed-out", why) when it ran past limit seconds, ("wrong-tree", why)
    or ("cannot-run", why);
    with the worker's address and host name."""
    where = whereami()
    seen = worker_fingerprint(top)
    if seen != tree:
        return ("wrong-tree", shown_fingerprint(seen)) + where
    # The program's output goes to unnamed files, not pipes: it writes each
    # record as soon as it is done, and a pipe would wake this process for
    # every one (a third more CPU per file, and as much again in wall time).
    # Its names come from one too, so nothing here waits on it but its end.
    with tempfile.TemporaryFile() as given, tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        given.write(names)
        given.seek(0)
        # A session of its own: a hung filter is killed with what it started.
        try:
            run = subprocess.Popen([cli] + FILTER, stdin=given, stdout=out, stderr=err, start_new_session=True)
        except OSError as error:
            # A worker that joined after the start's check, on a host that
            # passed it, without the program.
            return ("cannot-run", "%s: %s" % (cli, error.strerror or error)) + where
        try:
            status = run.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            os.killpg(run.pid, signal.SIGKILL)
            run.wait()
            return ("timed-out", "%s ran past %g s" % (os.path.basename(cli), limit)) + where
        # 1 only says that some file gave an error record (it is in the
        # output); 3 or a signal says records are missing.
        if status not in (0, 1):
            err.seek(max(0, err.tell() - 300))
            told = err.read().decode(errors="replace").strip()
            if status < 0:
                why = "was killed by signal %d (%s)" % (-status, signal.Signals(-status).name)
            else:
                why = "exited with status %d" % status
            return ("crashed", "%s %s%s" % (os.path.basename(cli), why, ": " + told if told else "")) + where
        out.seek(0)
        records = out.read()
    # Each record is one line ending its object, and a newline inside one
    # is escaped: "}\n" ends records only. (Python counts a pair of bytes
    # nearly three times faster than a single one.)
    given = records.count(b"}\n")
    if given != count or not records.endswith(b"\n") and records:
        return ("crashed", "%s gave %d records for %d names" % (cli, given, count)) + where
    return ("ok", records, status) + where


def process_usage():
    """Runs in any process of the run: its pid, CPU seconds (user and system)
    of itself and of its children that ended (a worker's filters), and its
    peak memory (KiB). (A child's peak would start from its parent's at the
    fork: the filter's own is measured apart, by bench/bench_dask.py.)"""
    import resource

    own = resource.getrusage(resource.RUSAGE_SELF)
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    return os.getpid(), own.ru_utime + own.ru_stime, children.ru_utime + children.ru_stime, own.ru_maxrss


# What runs on the client.


def order_key(path):
    """Bytes that sort as path comes in the listing's order (depth first,
    names in byte order, a folder's files before its subfolders): each folder
    of the path as 02 NAME 00, the file as 01 NAME. A name holds neither 00
    nor "/", so 00 ends a folder's name before any longer one."""
    folder, _, name = path.rpartition(b"/")
    return folder.replace(b"/", b"\0\2") + b"\0\1" + name


def escaped(path):
    """A name's bytes as path_bytes writes them."""
    return "".join(chr(c) if 0x20 <= c < 0x7F and c != 0x5C else "\\x%02x" % c for c in path)


def error_record(path, kind, message):
    """An error record as orvanta-cli writes one (its keys in its order)."""
    import json

    text = json.dumps({"path": path.decode("utf-8", "replace"), "path_bytes": escaped(path),
                       "error": {"kind": kind, "message": message}}, separators=(",", ":"))
    return text.encode() + b"\n"


# A name whose path_bytes is the name itself (printable ASCII, no backslash,
# no quote, which the record's JSON would escape).
PLAIN_NAME = re.compile(rb"[\x20\x21\x23-\x5b\x5d-\x7e]*")
# An identity's text without its digits and signs: one of these.
IDENTITY_FORMS = (b'{"dev":,"ino":,"size":,"mtime_ns":,"ctime_ns":}', b"null")


def path_bytes_text(path):
    """path_bytes as it stands in a record's JSON text."""
    if PLAIN_NAME.fullmatch(path):
        return path
    return escaped(path).replace("\\", "\\\\").replace('"', '\\"').encode()


class EarlierIndex:
    """An earlier index read alongside the listing, which comes in the same
    order. Its lines are read in large blocks and never decoded whole: each is
    held to the form of a record (orvanta-cli's, its keys in its order) and
    cut at its fields' boundaries, which a JSON string cannot hold unescaped,
    to its path_bytes (as text, compared with the listed name's) and its
    identity (compared as text with the file's now). A name is decoded, for
    the order, only where the index and the listing part."""

    BLOCK = 1 << 22

    def __init__(self, path):
        self.path = path
        self.file = open(path, "rb")  # noqa: SIM115 - closed by close()
        size = os.fstat(self.file.fileno()).st_size
        if size:
            self.file.seek(size - 1)
            if self.file.read(1) != b"\n":
                self.file.close()
                raise EarlierIndexError("%s ends in a record cut short" % path)
            self.file.seek(0)
        self.block, self.at, self.tail = [], 0, b""
        self.next_offset = 0
        self.number = 0
        self.previous = None  # the name of the last line passed, for the order
        self.raw = None
        self.advance()

    def close(self):
        self.file.close()

    def refuse(self, why):
        raise EarlierIndexError("%s: line %d %s" % (self.path, self.number, why))

    def advance(self):
        if self.at == len(self.block):
            data = self.file.read(self.BLOCK)
            if not data:
                self.raw = None
                return
            self.block = (self.tail + data).split(b"\n")
            self.tail = self.block.pop()
            self.at = 0
        line = self.block[self.at]
        self.at += 1
        self.offset = self.next_offset
        self.length = len(line) + 1
        self.next_offset += self.length
        self.number += 1
        if not line.startswith(b'{"path":"') or not line.endswith(b"}"):
            self.refuse("is not a record of this example's")
        start = line.find(b'","path_bytes":"', 9) + 16
        end = line.find(b'","', start) if start > 15 else -1
        if end < 0:
            self.refuse("is not a record of this example's (no path_bytes text)")
        self.raw = line[start:end]
        self.identity = None
        if line.startswith(b'icons":', end + 3):
            at = line.rfind(b',"identity":', end)
            if at > 0:
                self.identity = line[at + 12:-1]
                if self.identity.translate(None, b"0123456789-") not in IDENTITY_FORMS:
                    self.refuse("is not a record of this example's (its identity is not one)")
        elif not line.startswith(b'error":{', end + 3):
            self.refuse("is not a record of this example's")

    def name(self):
        """The held line's name, decoded from its path_bytes."""
        raw = self.raw
        if PLAIN_NAME.fullmatch(raw):
            return raw
        try:
            return codecs.escape_decode(raw.replace(b"\\\\", b"\\").replace(b'\\"', b'"'))[0]
        except ValueError:
            self.refuse("is not a record of this example's (its path_bytes is not one)")

    def pass_over(self):
        """Passes the held line by, once its name is checked to come after the
        last's in the listing's order."""
        name = self.name()
        if self.previous is not None and order_key(name) <= order_key(self.previous):
            self.refuse("is not in the order of this example's listing")
        self.previous = name
        self.advance()

    def reusable(self, path, identity):
        """Where the earlier record of path is (offset, length) if it gave no
        error and carries identity, the file's now; records of files before
        path in the listing's order are passed over (those files are gone)."""
        text = path
        while self.raw is not None:
            if self.raw == text:
                found = (self.offset, self.length) if self.identity == identity else None
                self.previous = path
                self.advance()
                return found
            if text is path:
                text = path_bytes_text(path)
                if text is not path:
                    continue
            name = self.name()
            if order_key(name) >= order_key(path):
                if self.previous is not None and order_key(name) <= order_key(self.previous):
                    self.refuse("is not in the order of this example's listing")
                return None
            self.pass_over()
        return None

    def finish(self):
        """The lines after the listing's last file: their form and order."""
        while self.raw is not None:
            self.pass_over()


class Records:
    """The records of finished batches that cannot be written yet (a batch
    before them in the listing's order is still running): held in memory up
    to limit bytes, beyond that appended to one unnamed file beside the index
    (nothing is left of it if the run is killed)."""

    def __init__(self, folder, limit):
        self.folder, self.limit = folder, limit
        self.file = None
        self.size = 0  # the file's
        self.held = 0  # bytes in memory
        self.parts = {}  # batch -> [(first name's index, records or (offset, length), count)]

    def add(self, batch, first, data, count):
        """data: count records, of the batch's names from its first."""
        if self.held + len(data) > self.limit:
            if self.file is None:
                # Unbuffered: a batch's records come whole, and a full disk
                # is then told by the write that meets it, never by a close.
                self.file = tempfile.TemporaryFile(dir=self.folder, buffering=0)  # noqa: SIM115
            written = 0
            view = memoryview(data)
            while written < len(data):  # a raw file may take part of it
                written += self.file.write(view[written:])
            self.parts.setdefault(batch, []).append((first, (self.size, len(data)), count))
            self.size += len(data)
            return
        self.parts.setdefault(batch, []).append((first, data, count))
        self.held += len(data)

    def batch(self, number):
        """A batch's records in order and how many; those in the file are
        read back and their space given back to the file system (a hole), so
        that the index and this file together take about one index's room."""
        parts = sorted(self.parts.pop(number, []), key=lambda part: part[0])
        chunks = []
        for _, data, _ in parts:
            if isinstance(data, tuple):
                offset, length = data
                data = os.pread(self.file.fileno(), length, offset)
                punch_hole(self.file.fileno(), offset, length)
            else:
                self.held -= len(data)
            chunks.append(data)
        return (chunks[0] if len(chunks) == 1 else b"".join(chunks)), sum(part[2] for part in parts)

    def close(self):
        if self.file is not None:
            self.file.close()


_LIBC = None


def punch_hole(fd, offset, length):
    """Frees a file's range (fallocate's FALLOC_FL_PUNCH_HOLE, keeping its
    size); where the file system cannot, the room is freed with the file."""
    global _LIBC
    if _LIBC is None:
        _LIBC = ctypes.CDLL(None, use_errno=True)
        _LIBC.fallocate.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_int64, ctypes.c_int64]
    _LIBC.fallocate(fd, 0x01 | 0x02, offset, length)


def copy_range(source, offset, length, out):
    """length bytes of the file source from offset, written to out."""
    while length:
        chunk = os.pread(source, min(length, 1 << 22), offset)
        if not chunk:
            raise RunFailed("the earlier index changed under the run")
        out.write(chunk)
        offset += len(chunk)
        length -= len(chunk)


def workers_of(client):
    return client.scheduler_info().get("workers", {})


def cluster_usage(client):
    """process_usage() of the client, the scheduler, each worker and each
    worker's nanny (none where workers run without)."""
    try:
        nannies = client.run(process_usage, nanny=True)
    except Exception:  # noqa: BLE001 - workers without a nanny
        nannies = {}
    return process_usage(), client.run_on_scheduler(process_usage), client.run(process_usage), nannies


def report_usage(before, after):
    """One line per process: the CPU time spent between before and after (its
    own, and its filters'), and its peak memory."""
    (client0, scheduler0, workers0, nannies0), (client1, scheduler1, workers1, nannies1) = before, after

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
    for address in sorted(nannies1):
        line("nanny %s" % address, nannies1[address], nannies0.get(address))


def failure_of(future):
    """Why a future failed, for the message that ends the run."""
    if future.status == "cancelled":
        return RunFailed("the scheduler was lost")
    error = future.exception()
    if type(error).__name__ == "KilledWorker":
        return RunFailed("workers died running a task (%s)" % error)
    if type(error).__name__ == "CancelledError":
        return RunFailed("the scheduler was lost")
    return RunFailed("a task failed: %s" % error)


class Run:
    """One run's work on the cluster: the hosts whose workers may be used,
    the listing, the batches in flight and what they gave."""

    def __init__(self, client, args, cli, top, extensions, earlier, records):
        self.client, self.args, self.cli, self.top = client, args, cli, top
        self.extensions, self.earlier, self.records = extensions, earlier, records
        self.tree = None
        self.hosts = set()  # the hosts whose workers proved they see the tree and run the filter
        self.left_out = set()
        self.running = {}  # future -> (batch, first, names, tries, hosts avoided)
        self.batches = 0
        self.files = self.errors = self.reused = self.crashed = 0
        self.gone = []
        self.not_listed = []
        self.ran_on = set()
        self.segments = []  # the index in order: ("old", offset, length) or ("new", batch, records)
        self.tty = sys.stderr.isatty()
        self.written = 0
        # The index as it is written, in the listing's order, as far as the
        # batches before have finished: the next segment, the names of each
        # batch not yet given a record (or found gone), the gone ones'
        # places, and the batch being written (number, records, where in
        # them, names passed, names).
        self.out = self.earlier_fd = None
        self.next_segment = 0
        self.unsettled = {}
        self.holes = {}
        self.current = None

    # The workers.

    def check_workers(self):
        """The fingerprint every worker gives against this machine's (or,
        where it does not see FOLDER, most workers'), and its filter; the
        hosts of the workers that pass."""
        from distributed.comm import get_address_host

        answers = self.client.run(check_worker, self.cli, self.top)
        mine = fingerprint(self.top)
        if mine[0] == "seen":
            self.tree = mine
        else:
            seen = [a[1] for a in answers.values() if a[1][0] == "seen"]
            if not seen:
                why = mine[1] if not answers else next(iter(answers.values()))[1][1]
                raise NothingIndexed("%s: %s" % (os.fsdecode(self.top), why))
            counts = {s: seen.count(s) for s in seen}
            best = max(counts.values())
            if list(counts.values()).count(best) > 1:
                raise RunFailed("this machine does not see %s and the workers see different trees there"
                                % os.fsdecode(self.top))
            self.tree = next(s for s, n in counts.items() if n == best)
        bad = set()
        for address in sorted(answers):
            host_name, seen, problem = answers[address]
            host = get_address_host(address)
            if seen != self.tree:
                problem = "does not see %s as %s does (%s; wanted %s)" % (
                    os.fsdecode(self.top), "this machine" if mine[0] == "seen" else "most workers",
                    shown_fingerprint(seen), shown_fingerprint(self.tree))
            if problem is None:
                self.hosts.add(host)
            else:
                bad.add(host)
                self.warn("worker %s on host %s (%s) left out: %s" % (address, host, host_name, problem))
        # A host is one place for the scheduler: one that also has a worker
        # that failed is left out whole.
        self.left_out |= bad
        self.hosts -= bad
        if not self.hosts:
            raise RunFailed("no worker sees %s as %s does and can run %s"
                            % (os.fsdecode(self.top), "this machine" if mine[0] == "seen" else "most workers",
                               self.cli))

    def leave_out(self, host, host_name, why):
        if host in self.hosts:
            self.hosts.discard(host)
            self.left_out.add(host)
            self.warn("host %s (%s) left out: %s" % (host, host_name, why))
        if not self.hosts:
            raise RunFailed("no worker that sees %s is left" % os.fsdecode(self.top))

    def warn(self, text):
        print("%sdask_index: %s" % ("\n" if self.tty and self.written else "", text), file=sys.stderr, flush=True)

    def submit(self, function, *args, avoid=frozenset()):
        hosts = sorted(self.hosts - avoid)
        return self.client.submit(function, *args, pure=False, workers=hosts, allow_other_workers=False)

    def wait(self, futures):
        """The futures of futures that are done, waited for; an error when
        no worker of the run's hosts is left for --worker-wait seconds.
        Looked at every few milliseconds: a wait of the cluster's own with a
        time limit leaves a future behind at each limit."""
        from distributed.comm import get_address_host

        alone_since = None
        pause, checked = 0.002, time.monotonic()
        while True:
            done = [f for f in futures if f.done()]
            if done:
                return done
            time.sleep(pause)
            pause = min(pause * 2, 0.05)
            if time.monotonic() - checked < 1:
                continue
            checked = time.monotonic()
            if any(get_address_host(a) in self.hosts for a in workers_of(self.client)):
                alone_since = None
            elif alone_since is None:
                alone_since = checked
            elif checked - alone_since > self.args.worker_wait:
                raise RunFailed("no worker is left in the cluster (waited %g s)" % self.args.worker_wait)

    # The listing.

    def listing(self, folders):
        return self.submit(list_tree, self.top, self.tree, joined(folders), self.extensions,
                           self.earlier is not None, LIST_BUDGET), folders

    def listed(self, job):
        """A listing's result, run again elsewhere while a worker does not
        see the tree."""
        future, folders = job
        while True:
            self.wait([future])
            if future.status != "finished":
                raise failure_of(future)
            result = future.result()
            if result[0] == "ok":
                return result[1:5]
            self.leave_out(*self.host_of(result), result[1])
            future = self.listing(folders)[0]

    @staticmethod
    def host_of(result):
        from distributed.comm import get_address_host

        return get_address_host(result[-2]), result[-1]

    # The batches.

    def make_room(self):
        """Waits while a few tasks per worker are in flight, so that no
        process holds more than those (a batch split or run again is started
        at once)."""
        while len(self.running) >= self.ahead:
            self.settle(self.wait(list(self.running)))

    def start(self, batch, first, names, tries=0, avoid=frozenset()):
        future = self.submit(index_batch, self.cli, self.top, self.tree, joined(names), len(names),
                             self.args.batch_time, avoid=avoid)
        self.running[future] = (batch, first, names, tries, avoid)

    def settle(self, done):
        for future in done:
            if future not in self.running:
                continue
            batch, first, names, tries, avoid = self.running.pop(future)
            if future.status != "finished":
                raise failure_of(future)
            result = future.result()
            kind, host = result[0], self.host_of(result)
            if kind in ("wrong-tree", "cannot-run"):
                self.leave_out(*host, result[1])
                self.start(batch, first, names, tries, avoid)
            elif kind in ("crashed", "timed-out"):
                if len(names) > 1:
                    half = len(names) // 2
                    self.start(batch, first, names[:half])
                    self.start(batch, first + half, names[half:])
                elif tries < self.args.retries:
                    self.start(batch, first, names, tries + 1)
                else:
                    self.crashed += 1
                    self.errors += 1
                    self.warn("%s: %s on it" % (os.fsdecode(names[0]), result[1]))
                    self.records.add(batch, first, error_record(names[0], kind, "%s on this file" % result[1]), 1)
                    self.settled(batch, 1)
            else:
                self.ran_on.add(result[-2])
                self.finished(batch, first, names, avoid, result[1], result[2], host)
        self.flush()

    def finished(self, batch, first, names, avoid, chunk, status, host):
        """A batch's records, kept; a name the listing found that this worker
        did not find is looked for on another host, never recorded so. Only
        a filter that exited 1 wrote error records: the others' records are
        not searched."""
        if status == 0:
            if avoid:
                for other in avoid:
                    self.leave_out(other, other, "did not find %s, which the listing found and %s reads"
                                   % (os.fsdecode(names[0]), host[0]))
            self.keep(batch, first, chunk, len(names), 0)
            return
        if avoid:
            # Another host finds what the avoided ones did not: they do not
            # see the whole tree.
            if b'"kind":"not-found"' not in chunk:
                for other in avoid:
                    self.leave_out(other, other, "did not find %s, which the listing found and %s reads"
                                   % (os.fsdecode(names[0]), host[0]))
        if b'"kind":"not-found"' in chunk:
            lines = chunk.splitlines(keepends=True)
            kept, at = [], first
            for i, line in enumerate(lines):
                if b'"kind":"not-found"' not in line:
                    if not kept:
                        at = first + i
                    kept.append(line)
                    continue
                if kept:
                    self.keep(batch, at, b"".join(kept), len(kept))
                    kept = []
                others = self.hosts - avoid - {host[0]}
                if others:
                    self.start(batch, first + i, names[i:i + 1], 0, avoid | {host[0]})
                else:
                    # Not found where the tree is seen: it went away since
                    # it was listed, and has no record.
                    self.gone.append((batch, first + i))
                    self.holes.setdefault(batch, set()).add(first + i)
                    self.settled(batch, 1)
                    self.warn("%s: listed, then not found: gone" % os.fsdecode(names[i]))
            if kept:
                self.keep(batch, at, b"".join(kept), len(kept))
            return
        self.keep(batch, first, chunk, len(names))

    def keep(self, batch, first, chunk, count, errors=None):
        """count records (chunk), errors of them error records (None: not
        known, counted here)."""
        self.records.add(batch, first, chunk, count)
        self.settled(batch, count)
        self.errors += chunk.count(b'"error":{"kind":') if errors is None else errors
        self.written += count
        print("%s%d records, %d files listed" % ("\r" if self.tty else "", self.written, self.files),
              end="" if self.tty else "\n", file=sys.stderr, flush=True)

    pending_from = 0  # how many of the open batch's names the segments hold already

    def close_batch(self, names):
        """names (in the listing's order) as the next batch."""
        if len(names) > self.pending_from:
            self.segments.append(("new", self.batches, len(names) - self.pending_from))
        number = self.batches
        self.batches += 1
        self.pending_from = 0
        self.unsettled[number] = len(names)
        self.make_room()
        self.start(number, 0, list(names))

    def index(self, workers):
        """Lists the tree and hands its files out in batches, depth first:
        a stack of listings in flight, each of a stack of folders, the next
        on top. A listing that stops at its budget hands back the folders it
        did not reach, asked for at once in up to one listing per worker, so
        that the workers list in parallel, in tasks few enough to cost
        little."""
        size = self.args.batch or MAX_BATCH
        self.ahead = workers * 4
        names = []
        stack = [self.listing([self.top])]
        while stack:
            found, identities, left, problems = self.listed(stack.pop())
            found, left = split(found), split(left)
            for folder, problem in problems:
                print("dask_index: %s: %s" % (os.fsdecode(folder), problem), file=sys.stderr)
                if folder == self.top:
                    raise NothingIndexed("nothing indexed")
                self.not_listed.append(folder)
            parts = min(workers, len(left))
            for i in range(parts):
                stack.append(self.listing(left[len(left) * i // parts:len(left) * (i + 1) // parts]))
            self.files += len(found)
            if self.earlier is None:
                names.extend(found)
                done = 0
                while len(names) - done >= size:
                    self.close_batch(names[done:done + size])
                    done += size
                del names[:done]
            elif found:
                self.resume(found, identities.split(b"\n"), names, size)
            self.settle([f for f in list(self.running) if f.done()])
        if self.earlier is not None:
            self.earlier.finish()
        if names:
            self.close_batch(names)
        while self.running:
            self.settle(self.wait(list(self.running)))

    def resume(self, found, identities, names, size):
        """The earlier records that still describe their files go in as
        they are (a run of neighbours as one range); the other files join the
        open batch."""
        segments, reusable = self.segments, self.earlier.reusable
        start = end = None  # the run of earlier records being kept
        for path, identity in zip(found, identities):
            at = reusable(path, identity)
            if at is not None:
                if end != at[0]:
                    if start is not None:
                        segments.append(("old", start, end - start))
                    elif len(names) > self.pending_from:
                        segments.append(("new", self.batches, len(names) - self.pending_from))
                        self.pending_from = len(names)
                    start = at[0]
                end = at[0] + at[1]
                self.reused += 1
                continue
            if start is not None:
                segments.append(("old", start, end - start))
                start = end = None
            names.append(path)
            if len(names) >= size:
                self.close_batch(names)
                names.clear()
        if start is not None:
            segments.append(("old", start, end - start))

    def settled(self, batch, count):
        """count of the batch's names have their records (or are gone)."""
        self.unsettled[batch] -= count

    def flush(self):
        """Writes what comes next in the listing's order and is known: the
        earlier records kept, and the records of each batch whose names all
        have theirs, the files gone left out."""
        segments = self.segments
        while self.next_segment < len(segments):
            segment = segments[self.next_segment]
            if segment[0] == "old":
                copy_range(self.earlier_fd, segment[1], segment[2], self.out)
                self.next_segment += 1
                continue
            _, batch, count = segment
            if self.current is None:
                if self.unsettled.get(batch, 1):
                    return  # running, or not yet closed
                chunk, lines = self.records.batch(batch)
                self.current = [batch, chunk, 0, 0, lines + len(self.holes.get(batch, ()))]
            _, chunk, position, used, size = self.current
            holes = self.holes.get(batch, ())
            # The segment's names that have records: count, less the gone.
            taken = count - sum(1 for h in holes if used <= h < used + count)
            if position == 0 and count == size and not holes:
                self.out.write(chunk)
                end = len(chunk)
            else:
                end = position
                for _ in range(taken):
                    end = chunk.index(b"\n", end) + 1
                self.out.write(chunk[position:end])
            used += count
            if used == size:
                self.current = None
                self.holes.pop(batch, None)
            else:
                self.current[2:4] = [end, used]
            self.next_segment += 1

    def write(self):
        """The rest of the index, every batch having finished."""
        self.flush()
        if self.next_segment != len(self.segments) or self.current is not None:
            raise RunFailed("records are missing from the index (segment %d of %d)"
                            % (self.next_segment, len(self.segments)))


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder", metavar="FOLDER", help="folder tree to index")
    parser.add_argument("--out", required=True, metavar="FILE", help="JSON Lines file to write")
    parser.add_argument("--resume", action="store_true",
                        help="reuse FILE's records of files that gave no error and are as they were when read")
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
    parser.add_argument("--batch-time", type=float, default=BATCH_TIME, metavar="SECONDS",
                        help="time a batch may take before it is split (default %d)" % BATCH_TIME)
    # Batches finish nearly in order: this is seldom more than a few batches'
    # records (five of 20,000 at most, 27 MiB, on 300,000 files and 2
    # workers), unless one hangs while the others go on.
    parser.add_argument("--hold", type=float, default=64, metavar="MIB",
                        help="MiB of records held in memory while an earlier batch runs; beyond, in an unnamed "
                             "file beside FILE (default 64)")
    parser.add_argument("--retries", type=int, default=2, metavar="N",
                        help="runs again of a single file whose orvanta-cli crashed or hung (default 2)")
    parser.add_argument("--worker-wait", type=float, default=60, metavar="SECONDS",
                        help="how long to wait for a worker when none is left (default 60)")
    parser.add_argument("--usage", action="store_true",
                        help="report each process's CPU time over the work and its peak memory")
    parser.add_argument("--cli", default="orvanta-cli", metavar="PROGRAM",
                        help="the orvanta-cli the workers run: a name is looked up on each worker's PATH "
                             "(default orvanta-cli)")
    args = parser.parse_args(argv)
    if args.workers < 1:
        parser.error("--workers must be 1 or more")
    if args.batch < 0:
        parser.error("--batch must be 1 or more")
    if args.batch_time <= 0:
        parser.error("--batch-time must be more than 0")
    if args.hold < 0:
        parser.error("--hold must be 0 or more")

    # Imported here so that --help works without the cluster's library.
    import dask
    from distributed import Client, LocalCluster

    # The cluster's diagnostics for its dashboard (a profile of every thread
    # each 10 ms, a look at the event loop each 20 ms, memory and system
    # monitors) cost each process of a local cluster 4 to 6 % of a core,
    # working or not: as much as the work itself on a loaded machine. An
    # index needs them seldom: the event loop's check and the system monitor
    # run every 10 s (every 1 and 2 s, they cost a local cluster about 0.2 us
    # of CPU time a file on 100,000 files). (A running cluster keeps its own
    # settings.)
    # The client keeps with each task it submits the source of the function
    # that submitted it, found by walking the stack and reading the files of
    # every module loaded: half its CPU time on an index, for a record nobody
    # reads. Frames of this module are passed over as the cluster's own are.
    ignored = dask.config.get("distributed.diagnostics.computations.ignore-modules", [])
    dask.config.set({"distributed.diagnostics.computations.ignore-modules": list(ignored) + [re.escape(__name__)],
                     "distributed.worker.profile.enabled": False,
                     "distributed.admin.tick.interval": "10s",
                     "distributed.admin.system-monitor.interval": "10s",
                     "distributed.worker.memory.monitor-interval": "1s"})

    keep_freed_memory()  # the records pass through this process (and a local cluster's scheduler)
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
            print("dask_index: --resume: %s; %s left as it was" % (error, args.out), file=sys.stderr)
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
    else:
        loopback = "%s:0" % args.host
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True, host=args.host,
                               dashboard_address=loopback, worker_dashboard_address=loopback)
        client = Client(cluster)
    part = args.out + ".part"
    records = out = None
    failed = None
    run = None
    try:
        records = Records(os.path.dirname(os.path.abspath(args.out)), int(args.hold * (1 << 20)))
        run = Run(client, args, cli, top, extensions, earlier, records)
        run.check_workers()
        # Written as the batches finish, in the listing's order.
        out = run.out = open(part, "wb")  # noqa: SIM115 - closed below
        run.earlier_fd = earlier.file.fileno() if earlier is not None else None
        usage_before = cluster_usage(client) if args.usage else None
        started = time.monotonic()  # the work, after the cluster's start and the workers' check
        from distributed.comm import get_address_host

        workers = max(1, sum(1 for a in workers_of(client) if get_address_host(a) in run.hosts))
        run.index(workers)
        if run.tty and run.written:
            print(file=sys.stderr)
        run.write()
        out.flush()
        os.fsync(out.fileno())
        out.close()
        if args.usage:
            report_usage(usage_before, cluster_usage(client))
        os.replace(part, args.out)
    except Exception as e:  # noqa: BLE001 - any failure leaves the earlier index
        failed = e
    finally:
        if earlier is not None:
            earlier.close()
        if records is not None:
            records.close()
        if out is not None and not out.closed:
            try:
                out.close()
            except OSError:
                pass  # the run has failed already: its reason is told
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
        print("resume: %d records reused, %d files read again" % (run.reused, run.files - run.reused),
              file=sys.stderr)
    written = run.files - len(run.gone)
    print("%d files, %d records, %d error records, %d folders not listed, %d workers ran, %.2f s"
          % (run.files, written, run.errors, len(run.not_listed), len(run.ran_on), time.monotonic() - started),
          file=sys.stderr)
    if run.crashed or run.gone:
        print("dask_index: %d files crashed or hung %s, %d went away after they were listed"
              % (run.crashed, os.path.basename(cli), len(run.gone)), file=sys.stderr)
    return 1 if run.not_listed or run.crashed or run.gone else 0


if __name__ == "__main__":
    sys.exit(main())
