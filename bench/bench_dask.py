#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""examples/dask_index.py against the single filter (find | orvanta-cli info
--identity --files-from - -0 --json-lines: the records the example writes,
identity included) on a tree of N files: hard links over Debian's
wine DLLs (tests/fixtures without them), 1,000 a folder, under TMPDIR
(/var/tmp by default). Run it with nice on a shared machine.

  bench_dask.py rate BUILD [N] [ROUNDS]
      The single filter, then the example on a local cluster of 1 and 2
      workers and on a scheduler with 1 and 2 workers as separate processes,
      interleaved ROUNDS times (the order turned each round). For each: the
      wall time of the work after the cluster's start (the example's summary),
      the CPU time (user + system) of every process of the run over that work
      (client, scheduler, workers and their filters: the example's --usage;
      the single filter's: find and orvanta-cli), the one-minute load average
      when it started. Then, from the medians, the rate per worker as a share
      of the single filter's, the CPU per file against the filter's, and the
      CPU per file of each kind of process (client, scheduler, workers, their
      filters).
  bench_dask.py batch BUILD [N] [ROUNDS] [SIZES]
      The example on a local cluster of 2 workers with batches of each of
      SIZES (default 1000,2000,5000,10000,20000,50000) names, interleaved:
      median wall time and CPU time.
  bench_dask.py resume BUILD [N] [ROUNDS]
      A full run of the example on a local cluster of 2 workers, then
      --resume with nothing changed, ROUNDS times: the CPU time of all the
      processes of each, by role, and the resume's as a share of the full
      run's.
  bench_dask.py memory BUILD [N]
      The peak memory of each process of the example (client, scheduler,
      workers: the example's --usage) on a local cluster and on a scheduler
      with 2 workers apart, and of the single filter alone (GNU time), at N/10
      and at N names (default 1,000,000): flat memory gives the same figures.
"""

import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.realpath(__file__))
EXAMPLE = os.path.join(HERE, "..", "examples", "dask_index.py")
WINE = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"
PER_FOLDER = 1000


def sources():
    if os.path.isdir(WINE):
        folder, types = WINE, (b".dll", b".exe")
    else:
        folder, types = os.path.join(HERE, "..", "tests", "fixtures"), (b".dll", b".exe", b".icl")
    names = sorted(n for n in os.listdir(os.fsencode(folder)) if n.lower().endswith(types))
    return folder, [os.path.join(os.fsencode(folder), n) for n in names]


def make_tree(root, count, first=0):
    """count files named as the example's types, PER_FOLDER a folder, linked
    (copied past the file system's limit of links) over the sources."""
    _, names = sources()
    for i in range(first, first + count):
        folder = os.path.join(os.fsencode(root), b"d%05d" % (i // PER_FOLDER))
        if i % PER_FOLDER == 0 or i == first:
            os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, b"f%07d.dll" % i)
        try:
            os.link(names[i % len(names)], path)
        except OSError:
            shutil.copyfile(names[i % len(names)], path)


def children_cpu():
    usage = os.times()
    return usage.children_user + usage.children_system


def single(cli, tree, out):
    """The single filter's wall time and CPU time (find and orvanta-cli),
    giving the records the example gives: with their identity."""
    cpu = children_cpu()
    start = time.monotonic()
    subprocess.run("find '%s' -type f -print0 | '%s' info --identity --files-from - -0 --json-lines >'%s'"
                   % (tree, cli, out), shell=True, check=False, stderr=subprocess.DEVNULL)
    return time.monotonic() - start, children_cpu() - cpu


class Cluster:
    """A scheduler and workers started apart, on the loopback."""

    def __init__(self, scratch, workers):
        self.file = os.path.join(scratch, "scheduler.json")
        if os.path.exists(self.file):
            os.remove(self.file)
        # The settings the README gives each process of a cluster of one's own.
        settings = dict(os.environ, DASK_DISTRIBUTED__ADMIN__TICK__INTERVAL="10s",
                        DASK_DISTRIBUTED__ADMIN__SYSTEM_MONITOR__INTERVAL="10s",
                        DASK_DISTRIBUTED__WORKER__PROFILE__ENABLED="False",
                        DASK_DISTRIBUTED__WORKER__MEMORY__MONITOR_INTERVAL="1s")
        quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "start_new_session": True,
                 "env": settings}
        self.scheduler = subprocess.Popen(
            [sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0",
             "--no-dashboard", "--scheduler-file", self.file], **quiet)
        self.workers = subprocess.Popen(
            [sys.executable, "-m", "distributed.cli.dask_worker", "--scheduler-file", self.file, "--host",
             "127.0.0.1", "--nworkers", str(workers), "--nthreads", "1", "--no-dashboard"], **quiet)
        subprocess.run([sys.executable, "-c", "import sys; from distributed import Client; "
                        "Client(scheduler_file=sys.argv[1], timeout=120).wait_for_workers(int(sys.argv[2]), 120)",
                        self.file, str(workers)], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def address(self):
        import json

        with open(self.file) as f:
            return json.load(f)["address"]

    def close(self):
        for process in (self.workers, self.scheduler):
            os.killpg(process.pid, signal.SIGTERM)
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()


USAGE = re.compile(r"usage: (.*?) \(pid (\d+)\): cpu ([0-9.]+) s, peak ([0-9.]+) MiB(?:; its filters: cpu ([0-9.]+) s)?")
SUMMARY = re.compile(r"^(\d+) files, (\d+) records, .* workers ran, ([0-9.]+) s$", re.M)


def dask(cli, tree, out, scratch, mode, workers, batch=0, extra=(), parts=None):
    """The example's work: wall time, CPU time of all its processes, peak
    memory of each (MiB by role), records. parts, when given, gathers the CPU
    time by role (client, scheduler, workers, filters)."""
    cluster = Cluster(scratch, workers) if mode == "address" else None
    try:
        where = ["--scheduler", cluster.address()] if cluster else ["--workers", str(workers)]
        if batch:
            where += ["--batch", str(batch)]
        run = subprocess.run([sys.executable, EXAMPLE, "--usage", "--cli", cli, "--out", out, tree] + where +
                             list(extra), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
    finally:
        if cluster:
            cluster.close()
    text = run.stderr.decode(errors="replace")
    summary = SUMMARY.search(text)
    if run.returncode != 0 or not summary:
        sys.exit("bench_dask: the example failed (exit %d):\n%s" % (run.returncode, text[-2000:]))
    cpu, peaks, pids, roles = 0.0, {}, set(), {}
    for role, pid, own, peak, filters in USAGE.findall(text):
        role = re.sub(r" tcp://\S+", "", role)
        if pid not in pids:  # a local cluster's scheduler is the client's process
            cpu += float(own) + float(filters or 0)
            pids.add(pid)
            roles[role] = roles.get(role, 0.0) + float(own)
            if filters:
                roles["filters"] = roles.get("filters", 0.0) + float(filters)
        peaks[role] = max(peaks.get(role, 0), float(peak))
    for role, value in roles.items():
        if parts is not None:
            parts.setdefault(role, []).append(value)
    return float(summary.group(3)), cpu, peaks, int(summary.group(2))


def by_role(parts, count):
    """CPU per file (microseconds) of each role, summed over its processes,
    median over the runs."""
    return ", ".join("%s %.2f" % (role, median(values) * 1e6 / count) for role, values in sorted(parts.items()))


def median(values):
    return statistics.median(values) if values else float("nan")


def rate(build, count, rounds, scratch):
    cli = os.path.join(build, "orvanta-cli")
    tree = os.path.join(scratch, "tree")
    make_tree(tree, count)
    out = os.path.join(scratch, "out.jsonl")
    single(cli, tree, out)  # the page cache
    configs = [("single", None, 1), ("local", "local", 1), ("local", "local", 2), ("address", "address", 1),
               ("address", "address", 2)]
    wall, cpu, load = {}, {}, {}
    per_round, parts = {}, {}
    print("%d files over %d distinct of %s; %d rounds, interleaved" % (count, len(sources()[1]), sources()[0], rounds))
    for r in range(rounds):
        turned = configs[r % len(configs):] + configs[:r % len(configs)]
        got = {}
        for name, mode, workers in turned:
            key = (name, workers)
            load.setdefault(key, []).append(os.getloadavg()[0])
            if mode is None:
                w, c = single(cli, tree, out)
            else:
                w, c, _, records = dask(cli, tree, out, scratch, mode, workers, parts=parts.setdefault(key, {}))
                assert records == count, records
            wall.setdefault(key, []).append(w)
            cpu.setdefault(key, []).append(c)
            got[key] = w
            print("round %d: %-7s %d worker(s): %7.3f s, cpu %7.3f s, load %.2f" % (r + 1, name, workers, w, c,
                                                                                 load[key][-1]), flush=True)
        for key, w in got.items():
            if key[0] != "single":
                per_round.setdefault(key, []).append(got[("single", 1)] / (w * key[1]))
    base_wall, base_cpu = median(wall[("single", 1)]), median(cpu[("single", 1)])
    print("\n%-22s %9s %9s %9s %12s %14s %11s" % ("", "wall s", "cpu s", "files/s", "rate/worker", "(per round)",
                                                  "cpu/file"))
    for name, _, workers in configs:
        key = (name, workers)
        w, c = median(wall[key]), median(cpu[key])
        share = "" if name == "single" else "%.2f" % (base_wall / (w * workers))
        rounds_share = "" if name == "single" else "%.2f" % median(per_round[key])
        print("%-22s %9.3f %9.3f %9.0f %12s %14s %10.2fx" % ("%s, %d worker(s)" % (name, workers), w, c, count / w,
                                                           share, rounds_share, c / base_cpu))
    print("\nCPU per file (us) by process, medians: single filter %.2f" % (base_cpu * 1e6 / count))
    for name, _, workers in configs[1:]:
        print("  %s, %d worker(s): %s" % (name, workers, by_role(parts[(name, workers)], count)))
    loads = [v for values in load.values() for v in values]
    print("load average (1 min) at the runs' start: median %.2f, %.2f to %.2f; %d cores"
          % (median(loads), min(loads), max(loads), os.cpu_count()))


def batch(build, count, rounds, sizes, scratch):
    cli = os.path.join(build, "orvanta-cli")
    tree = os.path.join(scratch, "tree")
    make_tree(tree, count)
    out = os.path.join(scratch, "out.jsonl")
    single(cli, tree, out)
    wall, cpu, load = {}, {}, []
    print("%d files; local cluster of 2 workers; %d rounds, interleaved" % (count, rounds))
    for r in range(rounds):
        for size in sizes[r % len(sizes):] + sizes[:r % len(sizes)]:
            load.append(os.getloadavg()[0])
            w, c, _, _ = dask(cli, tree, out, scratch, "local", 2, size)
            wall.setdefault(size, []).append(w)
            cpu.setdefault(size, []).append(c)
            print("round %d: batch %6d: %7.3f s, cpu %7.3f s, load %.2f" % (r + 1, size, w, c, load[-1]), flush=True)
    print("\n%8s %9s %9s %9s" % ("batch", "wall s", "cpu s", "files/s"))
    for size in sizes:
        print("%8d %9.3f %9.3f %9.0f" % (size, median(wall[size]), median(cpu[size]), count / median(wall[size])))
    print("load average (1 min): median %.2f, %.2f to %.2f" % (median(load), min(load), max(load)))


def resume(build, count, rounds, scratch):
    """A full run and --resume with nothing changed, interleaved, on a local
    cluster of 2 workers: CPU time of all processes, by role."""
    cli = os.path.join(build, "orvanta-cli")
    tree = os.path.join(scratch, "tree")
    make_tree(tree, count)
    # orvanta-cli gives no identity to a file changed in the last 2 s.
    time.sleep(2.5)
    out = os.path.join(scratch, "out.jsonl")
    single(cli, tree, out)
    cpu, parts = {}, {}
    print("%d files; local cluster of 2 workers; %d rounds" % (count, rounds))
    for r in range(rounds):
        for what, extra in (("full", []), ("resume", ["--resume"])):
            w, c, _, records = dask(cli, tree, out, scratch, "local", 2, extra=extra,
                                    parts=parts.setdefault(what, {}))
            assert records == count, records
            cpu.setdefault(what, []).append(c)
            print("round %d: %-6s %7.3f s, cpu %7.3f s, load %.2f" % (r + 1, what, w, c, os.getloadavg()[0]),
                  flush=True)
    full, again = median(cpu["full"]), median(cpu["resume"])
    print("\nfull run: cpu %.3f s; resume, nothing changed: cpu %.3f s (%.2f of the full run's)"
          % (full, again, again / full))
    for what in ("full", "resume"):
        print("  %s, CPU per file (us) by process: %s" % (what, by_role(parts[what], count)))


def memory(build, count, scratch):
    cli = os.path.join(build, "orvanta-cli")
    tree = os.path.join(scratch, "tree")
    tenth = os.path.join(tree, "tenth")
    make_tree(tenth, count // 10)
    make_tree(os.path.join(tree, "rest"), count - count // 10, count // 10)
    out = os.path.join(scratch, "out.jsonl")
    print("peak memory (MiB) by process; %d cores, load %.2f" % (os.cpu_count(), os.getloadavg()[0]))
    for folder, names in ((tenth, count // 10), (tree, count)):
        listing = os.path.join(scratch, "list")
        subprocess.run("find '%s' -type f -print0 >'%s'" % (folder, listing), shell=True, check=True)
        time_file = os.path.join(scratch, "rss")
        with open(listing, "rb") as names_in:
            subprocess.run(["/usr/bin/time", "-f", "%M", "-o", time_file, cli, "info", "--identity", "--files-from",
                            "-", "-0", "--json-lines"], stdin=names_in, stdout=subprocess.DEVNULL, check=False)
        with open(time_file) as f:
            print("%8d names: single filter %.1f" % (names, int(f.read().split()[-1]) / 1024), flush=True)
        for mode in ("local", "address"):
            w, c, peaks, records = dask(cli, folder, out, scratch, mode, 2)
            assert records == names, records
            print("%8d names: %-7s %s; %.2f s" % (names, mode, ", ".join("%s %.1f" % (role, peak) for role, peak in
                                                                        sorted(peaks.items())), w), flush=True)


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("rate", "batch", "memory", "resume"):
        sys.exit(__doc__)
    what, build = sys.argv[1], os.path.realpath(sys.argv[2])
    count = int(sys.argv[3]) if len(sys.argv) > 3 else (1000000 if what == "memory" else 100000)
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    scratch = tempfile.mkdtemp(prefix="orvanta-dask-", dir=os.environ.get("TMPDIR", "/var/tmp"))
    try:
        if what == "rate":
            rate(build, count, rounds, scratch)
        elif what == "resume":
            resume(build, count, rounds, scratch)
        elif what == "batch":
            sizes = [int(s) for s in (sys.argv[5] if len(sys.argv) > 5 else "1000,2000,5000,10000,20000,50000")
                     .split(",")]
            batch(build, count, rounds, sizes, scratch)
        else:
            memory(build, count, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
