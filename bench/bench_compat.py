#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""orvanta.compat.IconExtractor against icoextract's (Debian's
python3-icoextract) doing a launcher's job on Wine's libraries: open a file,
list its icon groups and take every group as a .ico (get_icon).

- Per process: one process per side and round doing every file, the sides in
  turn (A B A B ...) so that other load on the machine weighs on both alike;
  wall and CPU time from outside, peak memory from the process's own VmHWM.
- Per call: in one process holding both modules, each file done by one side
  then the other (the first side alternating), timed with perf_counter; the
  median over the files of each side's time and of the run-by-run ratio.

Usage: /usr/bin/python3 bench/bench_compat.py PYTHONPATH_OF_ORVANTA [ROUNDS]
  PYTHONPATH_OF_ORVANTA  the dist-packages folder of an installed prefix
                         (cmake --install build --prefix P: P/lib/python3/dist-packages)
  ROUNDS                 rounds of both sides (default 7)
The files: every .dll and .exe of libwine in which icoextract finds icon groups.
"""

import json
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

WINE = [Path("/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"), Path("/usr/lib/x86_64-linux-gnu/wine/i386-windows")]

JOB = """
import sys, json, logging
logging.disable(logging.CRITICAL)
from MODULE import IconExtractor

def peak():
    for line in open("/proc/self/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1])

icons = size = 0
for path in sys.argv[1:]:
    extractor = IconExtractor(path)
    for num in range(len(extractor.list_group_icons())):
        size += len(extractor.get_icon(num).getvalue())
        icons += 1
print(json.dumps({"icons": icons, "bytes": size, "peak": peak()}))
"""

PER_CALL = """
import sys, json, logging, time
logging.disable(logging.CRITICAL)
import icoextract, orvanta.compat

def job(module, path):
    start = time.perf_counter()
    extractor = module.IconExtractor(path)
    out = [extractor.get_icon(n).getvalue() for n in range(len(extractor.list_group_icons()))]
    return time.perf_counter() - start, out

times = {"orvanta": [], "icoextract": []}
same = 0
for turn, path in enumerate(sys.argv[1:]):
    sides = [("orvanta", orvanta.compat), ("icoextract", icoextract)]
    if turn % 2:
        sides.reverse()
    got = {}
    for name, module in sides:
        took, got[name] = job(module, path)
        times[name].append(took)
    same += got["orvanta"] == got["icoextract"]
print(json.dumps({"times": times, "same": same}))
"""


def run(code, files, env):
    start = time.perf_counter()
    proc = subprocess.Popen([sys.executable, "-c", code, *files], stdout=subprocess.PIPE, env=env)
    out = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit("a child failed")
    return wall, usage.ru_utime + usage.ru_stime, json.loads(out)


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    env = dict(os.environ, PYTHONPATH=sys.argv[1])
    env.pop("ORVANTA_LIBRARY", None)
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    everything = [str(p) for folder in WINE for pattern in ("*.dll", "*.exe") for p in sorted(folder.glob(pattern))]
    # The files icoextract reads icons from, chosen by icoextract itself.
    pick = ("import sys, logging\nlogging.disable(logging.CRITICAL)\nimport icoextract\n"
            "for p in sys.argv[1:]:\n"
            "    try:\n        icoextract.IconExtractor(p); print(p)\n"
            "    except Exception:\n        pass\n")
    files = subprocess.run([sys.executable, "-c", pick, *everything], capture_output=True, text=True,
                           check=True).stdout.split()
    if not files:
        raise SystemExit("no files with icons (apt-get install libwine python3-icoextract)")
    jobs = {name: JOB.replace("MODULE", module) for name, module in
            (("orvanta.compat", "orvanta.compat"), ("icoextract", "icoextract"))}
    for code in jobs.values():
        run(code, files, env)  # the page cache warm for both
    walls = {name: [] for name in jobs}
    cpus = {name: [] for name in jobs}
    peaks = {name: [] for name in jobs}
    results = {}
    for _ in range(rounds):
        for name, code in jobs.items():
            wall, cpu, result = run(code, files, env)
            walls[name].append(wall)
            cpus[name].append(cpu)
            peaks[name].append(result["peak"])
            results[name] = result
    print(f"{len(files)} files of libwine with icons, {results['icoextract']['icons']} icons "
          f"({results['icoextract']['bytes']} bytes of .ico) by icoextract, {results['orvanta.compat']['icons']} "
          f"({results['orvanta.compat']['bytes']} bytes) by orvanta.compat")
    print(f"per process ({rounds} rounds, interleaved):")
    for name in jobs:
        print(f"  {name:>15}: wall median {statistics.median(walls[name]) * 1000:7.1f} ms, "
              f"CPU median {statistics.median(cpus[name]) * 1000:7.1f} ms, peak memory {max(peaks[name]) / 1024:.1f} MiB")
    for what, table in (("wall", walls), ("CPU", cpus)):
        ratios = [b / a for a, b in zip(table["orvanta.compat"], table["icoextract"])]
        print(f"  icoextract / orvanta.compat ({what}), round by round: median {statistics.median(ratios):.1f}x "
              f"(min {min(ratios):.1f}x, max {max(ratios):.1f}x)")
    base = [run("print('{}')", [], env)[0] for _ in range(rounds)]
    print(f"  python3 alone (start, print, exit): median wall {statistics.median(base) * 1000:.1f} ms")
    _, _, per_call = run(PER_CALL, files, env)
    times = per_call["times"]
    ratios = [b / a for a, b in zip(times["orvanta"], times["icoextract"])]
    print(f"per call (open, list, every .ico; one process, the sides alternating file by file; "
          f"identical .ico bytes on {per_call['same']} of {len(files)} files):")
    for name in times:
        print(f"  {name:>15}: median {statistics.median(times[name]) * 1e6:8.1f} us, "
              f"total {sum(times[name]) * 1000:.1f} ms")
    print(f"  icoextract / orvanta.compat, file by file: median {statistics.median(ratios):.1f}x "
          f"(min {min(ratios):.1f}x, max {max(ratios):.1f}x)")


if __name__ == "__main__":
    main()
