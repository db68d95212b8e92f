#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The search on many threads against the floor of the walk on one
# (bench_walk_floor: the same walk, 4 KiB read of each candidate), on a
# generated 60,000-file mixed tree whose candidates include the large
# libraries of libwine (shell32.dll, user32.dll...) under .exe names: the
# commands in turn (bench_interleave), the whole comparison repeated
# (ORVANTA_BENCH_REPEATS, 3 by default), warm cache. Then the reads made per
# candidate probed, with one thread and with one per core; the search runs
# with the cache of earlier probes (a repeated search) and without it. Two more floors
# run beside them: the same walk that also reads each candidate's resource
# root (what any probe must read to know whether a file holds icons), on one
# thread and shared out to one thread per core, bare system calls with
# nothing parsed, ordered or merged: how near the search can come.
#
# Usage: bench/bench_parallel_search.sh BUILD_DIR [WORK_DIR]
#   BUILD_DIR  a build with -DORVANTA_BUILD_BENCH=ON
#   WORK_DIR   where the tree is made (default: a new folder under /var/tmp);
#              an existing tree there is used as it is
# Needs Debian's libwine (the PE files under /usr/lib/x86_64-linux-gnu/wine).
set -euo pipefail

build=$(realpath "${1:?usage: bench_parallel_search.sh BUILD_DIR [WORK_DIR]}")
work=${2:-$(mktemp -d /var/tmp/orvanta-parallel-XXXXXX)}
mkdir -p "$work"
work=$(realpath "$work")
cli=$build/orvanta-cli
floor=$build/bench/bench_walk_floor
interleave=$build/bench/bench_interleave
reads=$build/bench/bench_search_reads
wine=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
runs=${ORVANTA_BENCH_RUNS:-10}
repeats=${ORVANTA_BENCH_REPEATS:-3}
[ -f "$wine/shell32.dll" ] || { echo "missing: $wine/shell32.dll (Debian package libwine)" >&2; exit 2; }

# 600 folders of 100 files under 24 top folders: one file in eight a
# candidate, a hard link of a PE file of libwine (every size, shell32.dll's
# 14.8 MB among them), the others empty .txt files and, in one folder in
# five, a subfolder of 20 more.
tree=$work/tree
if [ ! -d "$tree" ]; then
  mapfile -t pes < <(find "$wine" -maxdepth 1 -type f \( -name '*.dll' -o -name '*.exe' \) | sort)
  big=("$wine/shell32.dll" "$wine/user32.dll" "$wine/comdlg32.dll" "$wine/comctl32.dll")
  n=0
  for d in $(seq 0 599); do
    dir=$tree/t$((d / 25))/d$d
    mkdir -p "$dir"
    for f in $(seq 0 99); do
      if [ $((f % 8)) -eq 0 ]; then
        if [ $((f % 32)) -eq 0 ]; then src=${big[$(((d + f) % ${#big[@]}))]}; else src=${pes[$(((d * 7 + f) % ${#pes[@]}))]}; fi
        ln "$src" "$dir/f$f.exe"
      else
        : >"$dir/f$f.txt"
      fi
      n=$((n + 1))
    done
    if [ $((d % 5)) -eq 0 ]; then
      mkdir -p "$dir/sub"
      for f in $(seq 0 19); do : >"$dir/sub/g$f.txt"; n=$((n + 1)); done
    fi
  done
fi
echo "== tree: $(find "$tree" -type f | wc -l) files in $(find "$tree" -type d | wc -l) folders," \
  "$(find "$tree" -name '*.exe' | wc -l) candidates; $(nproc) cores"
# The cache of earlier probes lives with the tree; the first runs fill it
# (once the newest file of the tree is two seconds old), the others use it.
# --no-cache rows: the search that opens every candidate, as a first search does.
export XDG_CACHE_HOME=$work/cache
sleep 2
for r in $(seq "$repeats"); do
  "$interleave" -r "$runs" -w 3 \
    -- "$cli" search --recursive "$tree" \
    -- "$cli" search --recursive --jobs 1 "$tree" \
    -- "$cli" search --recursive --no-cache "$tree" \
    -- "$cli" search --recursive --jobs 1 --no-cache "$tree" \
    -- "$floor" "$tree" .exe --root-read --threads "$(nproc)" \
    -- "$floor" "$tree" .exe --root-read \
    -- "$floor" "$tree" .exe
done
echo "== reads per candidate"
"$reads" "$tree" exe 1
"$reads" "$tree" exe 0
echo "(tree in $work)"
