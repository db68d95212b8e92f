#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# orvanta-cli in a pipeline: one process fed N paths on standard input
# (--files-from - -0 --json-lines) against N processes, one per path
# (xargs -0 -n1, at most 10,000), on the same files: wall time of each, the
# ratio of their times per record, records
# per second; then the peak memory (GNU time, max RSS) of one process fed N
# and 10 N names, which should be the same. Then examples/dask_index.py on a
# local cluster of 1 and 2 workers against the single filter on a tree of N
# files (hard links, 1,000 a folder), interleaved ROUNDS times: each run's work
# after the cluster's start, and the rate per worker as a share of the single
# filter's.
#
# Usage: bench/bench_pipelines.sh BUILD_DIR [N] [ROUNDS]
#   N  paths per run (default 10000), cycling over Debian's wine DLLs
#      (libwine) when installed, else over tests/fixtures.
set -euo pipefail

build=$(realpath "${1:?usage: bench_pipelines.sh BUILD_DIR [N]}")
count=${2:-10000}
rounds=${3:-3}
cli=$build/orvanta-cli
here=$(dirname "$(realpath "$0")")
wine=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
work=$(mktemp -d /var/tmp/orvanta-pipelines-XXXXXX)
trap 'rm -rf "$work"' EXIT

if [ -d "$wine" ]; then
  source="$wine (wine DLLs)"
  find "$wine" -maxdepth 1 -type f \( -name '*.dll' -o -name '*.exe' \) -print0 | sort -z >"$work/files"
else
  source="$here/../tests/fixtures"
  find "$source" -maxdepth 1 -type f \( -name '*.dll' -o -name '*.exe' -o -name '*.icl' \) -print0 | sort -z >"$work/files"
fi
distinct=$(tr -cd '\0' <"$work/files" | wc -c)
# count paths, cycling over the files.
/usr/bin/python3 - "$work/files" "$count" "$work/list" <<'PY'
import sys
names = [n for n in open(sys.argv[1], "rb").read().split(b"\0") if n]
count = int(sys.argv[2])
with open(sys.argv[3], "wb") as out:
    out.write(b"".join(names[i % len(names)] + b"\0" for i in range(count)))
PY

seconds() { # command... ; wall seconds, output to $work/out
  local start end
  start=$(date +%s.%N)
  "$@" >"$work/out" 2>/dev/null || true
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

"$cli" info --files-from - -0 --json-lines <"$work/list" >/dev/null 2>&1 || true # warm the cache
one=$(seconds sh -c "'$cli' info --files-from - -0 --json-lines <'$work/list'")
one_records=$(wc -l <"$work/out")
# One process per path costs a start each: at most 10,000 of them.
head -z -n 10000 "$work/list" >"$work/list-many"
many=$(seconds sh -c "xargs -0 -n1 '$cli' info --json-lines <'$work/list-many'")
many_records=$(wc -l <"$work/out")

printf 'files: %s paths over %s distinct files of %s\n' "$count" "$distinct" "$source"
printf 'one process, paths on stdin: %8.3f s  %6s records  %10.0f records/s\n' "$one" "$one_records" \
  "$(echo "$one_records / $one" | bc -l)"
printf 'one process per path (-n1):  %8.3f s  %6s records  %10.0f records/s\n' "$many" "$many_records" \
  "$(echo "$many_records / $many" | bc -l)"
printf 'ratio per record (per path / one): %8.1f x\n' \
  "$(echo "($many / $many_records) / ($one / $one_records)" | bc -l)"

if [ -x /usr/bin/time ]; then
  /usr/bin/python3 -c "import sys; d=open(sys.argv[1],'rb').read(); open(sys.argv[2],'wb').write(d*10)" \
    "$work/list" "$work/list10"
  for list in list list10; do
    /usr/bin/time -f '%M' -o "$work/rss" "$cli" info --files-from - -0 --json-lines <"$work/$list" >/dev/null 2>&1 || true
    printf 'peak RSS, %-7s names:      %8s KiB\n' "$(($(tr -cd '\0' <"$work/$list" | wc -c)))" "$(cat "$work/rss")"
  done
fi

# The Dask example against the single filter, on a tree of count files.
tree=$work/tree
/usr/bin/python3 - "$work/list" "$tree" <<'PY'
import os, sys
names = [n for n in open(sys.argv[1], "rb").read().split(b"\0") if n]
for i, name in enumerate(names):
    folder = os.path.join(os.fsencode(sys.argv[2]), b"d%04d" % (i // 1000))
    os.makedirs(folder, exist_ok=True)
    os.link(name, os.path.join(folder, b"f%07d.dll" % i))
PY
example=$here/../examples/dask_index.py
# A scheduler and its workers as separate processes, on the loopback.
start_cluster() { # workers
  local port=$((20000 + RANDOM % 20000))
  dask scheduler --host 127.0.0.1 --port "$port" --dashboard-address 127.0.0.1:0 >"$work/sched.log" 2>&1 &
  sched_pid=$!
  dask worker "tcp://127.0.0.1:$port" --host 127.0.0.1 --nworkers "$1" --nthreads 1 \
    --dashboard-address 127.0.0.1:0 >"$work/workers.log" 2>&1 &
  workers_pid=$!
  address=tcp://127.0.0.1:$port
  /usr/bin/python3 -c "import sys; from distributed import Client; Client(sys.argv[1], timeout=60).wait_for_workers(int(sys.argv[2]), timeout=60)" \
    "$address" "$1" >/dev/null 2>&1
}
stop_cluster() {
  kill "$workers_pid" "$sched_pid" 2>/dev/null || true
  wait "$workers_pid" "$sched_pid" 2>/dev/null || true
}
single_total=0
declare -A dask_total=([local1]=0 [local2]=0 [address1]=0 [address2]=0)
for round in $(seq "$rounds"); do
  s=$(seconds sh -c "find '$tree' -type f -print0 | '$cli' info --files-from - -0 --json-lines")
  single_total=$(echo "$single_total + $s" | bc -l)
  printf 'round %s: single filter %.3f s\n' "$round" "$s"
  for mode in local address; do
    for w in 1 2; do
      if [ "$mode" = local ]; then
        where=(--workers "$w")
      else
        start_cluster "$w"
        where=(--scheduler "$address")
      fi
      /usr/bin/python3 "$example" "${where[@]}" --cli "$cli" --out "$work/index.jsonl" "$tree" 2>"$work/dask.err" >/dev/null || true
      [ "$mode" = local ] || stop_cluster
      d=$(tail -n1 "$work/dask.err" | sed -n 's/.*workers ran, \([0-9.]*\) s$/\1/p')
      dask_total[$mode$w]=$(echo "${dask_total[$mode$w]} + ${d:-0}" | bc -l)
      printf 'round %s: dask, %-7s %s worker(s): %s s after the start; %s\n' "$round" "$mode" "$w" "${d:-failed}" \
        "$(tail -n1 "$work/dask.err")"
    done
  done
done
for mode in local address; do
  for w in 1 2; do
    printf 'dask, %-7s %s worker(s): per-worker rate %.2f of the single filter'"'"'s\n' "$mode" "$w" \
      "$(echo "$single_total / (${dask_total[$mode$w]} * $w)" | bc -l)"
  done
done
