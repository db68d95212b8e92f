#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# orvanta-cli in a pipeline: one process fed N paths on standard input
# (--files-from - -0 --json-lines) against N processes, one per path
# (xargs -0 -n1, at most 10,000), on the same files: wall time of each, the
# ratio of their times per record, records
# per second; then the peak memory (GNU time, max RSS) of one process fed N
# and 10 N names, which should be the same. Then examples/dask_index.py
# against the single filter on a tree of N files, interleaved ROUNDS times
# (bench_dask.py rate: 1 and 2 workers, a local cluster and a scheduler with
# its workers apart; the rate per worker and the CPU per file).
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
/usr/bin/python3 "$here/bench_dask.py" rate "$build" "$count" "$rounds"
