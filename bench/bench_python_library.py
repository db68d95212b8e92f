#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Listing every icon group of many DLLs from Python: the orvanta module
against icoextract (Debian's python3-icoextract), one process per side and
round, the sides in turn (A B A B ...) so that other load on the machine
weighs on both alike. Each process imports its module, opens every file and
lists its groups; the wall time of the whole process and its peak resident
memory (wait4's ru_maxrss) are taken from outside.

Usage: /usr/bin/python3 bench/bench_python_library.py PYTHONPATH_OF_ORVANTA [FILES] [ROUNDS] [SET]
  PYTHONPATH_OF_ORVANTA  the dist-packages folder of an installed prefix
                         (cmake --install build --prefix P: P/lib/python3.X/dist-packages)
  FILES                  how many DLLs of Debian's libwine (default 300)
  ROUNDS                 rounds of both sides (default 7)
  SET                    "name": the first DLLs by name (64-bit, then 32-bit);
                         "icons": every DLL and EXE icoextract finds icon groups
                         in first, then the others by name (default "name")
"""

import json
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

WINE = [Path("/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"), Path("/usr/lib/x86_64-linux-gnu/wine/i386-windows")]

ORVANTA = """
import sys, json

def peak():
    # VmHWM belongs to this program's own memory map, made new by exec; wait4's
    # ru_maxrss would carry the parent's peak over the fork.
    for line in open("/proc/self/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
import orvanta
groups = images = 0
counts = []
for path in sys.argv[1:]:
    try:
        found = orvanta.IconFile(path).groups
    except orvanta.OrvantaError:
        counts.append(None)
        continue
    counts.append(len(found))
    groups += len(found)
    images += sum(len(g.images) for g in found)
print(json.dumps({"groups": groups, "images": images, "counts": counts, "peak": peak()}))
"""

ICOEXTRACT = """
import sys, json

def peak():
    # VmHWM belongs to this program's own memory map, made new by exec; wait4's
    # ru_maxrss would carry the parent's peak over the fork.
    for line in open("/proc/self/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
import icoextract
groups = 0
counts = []
for path in sys.argv[1:]:
    try:
        found = icoextract.IconExtractor(path).list_group_icons()
    except icoextract.IconExtractorError:
        counts.append(0)
        continue
    except Exception:
        counts.append(None)
        continue
    counts.append(len(found))
    groups += len(found)
print(json.dumps({"groups": groups, "counts": counts, "peak": peak()}))
"""


def run(code, files, env):
    start = time.perf_counter()
    proc = subprocess.Popen([sys.executable, "-c", code, *files], stdout=subprocess.PIPE, env=env)
    out = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise SystemExit(f"child failed with {proc.returncode}")
    run.cpu = usage.ru_utime + usage.ru_stime
    result = json.loads(out)
    return wall, result.get("peak", 0), result


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    orvanta_path = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    chosen = sys.argv[4] if len(sys.argv) > 4 else "name"
    files = []
    for folder in WINE:
        files += sorted(str(p) for p in folder.glob("*.dll") if p.is_file())
    if chosen == "icons":
        # Chosen by the other side's own count, not by ours.
        everything = files + [str(p) for folder in WINE for p in sorted(folder.glob("*.exe")) if p.is_file()]
        counts = run(ICOEXTRACT, everything, dict(os.environ))[2]["counts"]
        with_icons = [p for p, n in zip(everything, counts) if n]
        files = with_icons + [p for p in files if p not in set(with_icons)]
    files = files[:count]
    if len(files) < count:
        raise SystemExit(f"only {len(files)} DLLs found (apt-get install libwine)")
    env_orvanta = dict(os.environ, PYTHONPATH=orvanta_path)
    env_orvanta.pop("ORVANTA_LIBRARY", None)
    env_ico = dict(os.environ)
    env_ico.pop("PYTHONPATH", None)

    walls = {"orvanta": [], "icoextract": []}
    cpus = {"orvanta": [], "icoextract": []}
    rss = {"orvanta": [], "icoextract": []}
    results = {}
    run(ORVANTA, files, env_orvanta)  # warm the page cache for both
    run(ICOEXTRACT, files, env_ico)
    for _ in range(rounds):
        for name, code, env in (("orvanta", ORVANTA, env_orvanta), ("icoextract", ICOEXTRACT, env_ico)):
            wall, maxrss, result = run(code, files, env)
            walls[name].append(wall)
            cpus[name].append(run.cpu)
            rss[name].append(maxrss)
            results[name] = result
    agree = sum(1 for a, b in zip(results["orvanta"]["counts"], results["icoextract"]["counts"]) if a == b)
    print(f"{len(files)} files of {', '.join(str(w) for w in WINE)} ({chosen}), {rounds} rounds, "
          "one process per side and round")
    print(f"groups listed: orvanta {results['orvanta']['groups']} (with {results['orvanta']['images']} images), "
          f"icoextract {results['icoextract']['groups']}; files where the counts agree: {agree} of {len(files)}")
    for name in walls:
        print(f"{name:>10}: median {statistics.median(walls[name]) * 1000:8.1f} ms "
              f"(min {min(walls[name]) * 1000:.1f}, max {max(walls[name]) * 1000:.1f}), "
              f"CPU median {statistics.median(cpus[name]) * 1000:.1f} ms, peak RSS {max(rss[name]) / 1024:.1f} MiB")
    for what, table in (("wall", walls), ("CPU", cpus)):
        ratios = [b / a for a, b in zip(table["orvanta"], table["icoextract"])]
        print(f"icoextract / orvanta ({what}), round by round: median {statistics.median(ratios):.1f}x "
              f"(min {min(ratios):.1f}x, max {max(ratios):.1f}x)")
    # The interpreter alone, for what of each side is only Python starting.
    base = []
    for _ in range(rounds):
        base.append(run("print('{}')", [], env_ico)[0])
    print(f"python3 alone (start, print, exit): median wall {statistics.median(base) * 1000:.1f} ms")


if __name__ == "__main__":
    main()
