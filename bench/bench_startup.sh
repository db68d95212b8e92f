#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What one process of orvanta-cli and of orvanta-thumbnailer costs before it
# does any work, and `orvanta-cli list` one process per file against
# `wrestool -l`, on a small and a large real file and on the 40 smallest
# files with resources of libwine. /usr/bin/true is in each comparison as
# the floor: the price of starting any dynamically linked C program here.
#
# Usage: bench/bench_startup.sh BUILD_DIR [OTHER_BUILD_DIR]
#   BUILD_DIR        a build with -DORVANTA_BUILD_BENCH=ON (orvanta-cli,
#                    orvanta-thumbnailer, bench/bench_interleave)
#   OTHER_BUILD_DIR  another build (another configuration, an older commit),
#                    whose programs run in the same interleaving
# Each comparison runs the commands in turn (bench_interleave; medians of
# wall and CPU time, ratios to wrestool run by run), repeated
# ORVANTA_BENCH_REPEATS times (3); ORVANTA_BENCH_RUNS runs each (300).
# With perf (Debian linux-perf): `perf stat -r 200` of each command too.
# Needs icoutils (wrestool) and Debian's libwine.
set -euo pipefail

build=$(realpath "${1:?usage: bench_startup.sh BUILD_DIR [OTHER_BUILD_DIR]}")
other=${2:+$(realpath "$2")}
interleave=$build/bench/bench_interleave
wine=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
runs=${ORVANTA_BENCH_RUNS:-300}
repeats=${ORVANTA_BENCH_REPEATS:-3}
work=$(mktemp -d /tmp/orvanta-startup-XXXXXX)
trap 'rm -rf "$work"' EXIT

command -v wrestool >/dev/null || { echo "missing: wrestool (icoutils)" >&2; exit 2; }
[ -d "$wine" ] || { echo "missing: $wine (Debian package libwine)" >&2; exit 2; }

# The smallest executable of libwine with an icon, and shell32.dll.
small=$(find "$wine" -maxdepth 1 -type f \( -name '*.dll' -o -name '*.exe' \) -printf '%s %p\n' | sort -n |
  while read -r _ f; do if wrestool -l -t14 "$f" 2>/dev/null | grep -q .; then echo "$f"; break; fi; done || true)
large=$wine/shell32.dll
list=$work/pe-files.txt
find "$wine" -maxdepth 1 -type f \( -name '*.dll' -o -name '*.exe' \) -printf '%s %p\n' | sort -n |
  while read -r _ f; do if wrestool -l "$f" 2>/dev/null | grep -q .; then echo "$f"; fi; done |
  head -40 >"$list" || true # head ends the loop early

clis=("$build/orvanta-cli")
thumbs=("$build/orvanta-thumbnailer")
if [ -n "$other" ]; then
  clis+=("$other/orvanta-cli")
  thumbs+=("$other/orvanta-thumbnailer")
fi

echo "== What a process loads and relocates (LD_DEBUG=statistics of one run)"
loads() { # label, command...
  local label=$1; shift
  local needed stats
  needed=$(readelf -d "$(command -v "$1")" 2>/dev/null | sed -n 's/.*NEEDED.*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  stats=$(LD_DEBUG=statistics "$@" 2>&1 >/dev/null |
    sed -n -e 's/.*total startup time in dynamic loader: *\([0-9]*\).*/loader \1 cycles/p' \
      -e 's/.*[^l] number of relocations: *\([0-9]*\).*/symbol relocations \1/p' \
      -e 's/.*number of relative relocations: *\([0-9]*\).*/relative \1/p' | tr '\n' ',' | sed 's/,$//;s/,/, /g')
  printf '  %s\n    needs: %s\n    %s\n' "$label" "${needed:-nothing (static)}" "${stats:-static: no loader}"
}
for cli in "${clis[@]}"; do loads "$cli list (small)" "$cli" list "$small"; done
for thumb in "${thumbs[@]}"; do loads "$thumb -s 128 (small)" "$thumb" -s 128 "$small" "$work/t.png"; done
loads "wrestool -l (small)" wrestool -l "$small"

compare() { # title, then the command lines as "--"-separated groups, wrestool's last
  local title=$1; shift
  echo "== $title"
  for _ in $(seq "$repeats"); do
    "$interleave" -r "$runs" -w 5 "$@" 2>/dev/null
  done
}
args_for() { # the interleave groups of every cli on FILE, then true and wrestool
  local f=$1 cli
  for cli in "${clis[@]}"; do printf -- '%s\n' -- "$cli" list "$f"; done
  printf -- '%s\n' -- /usr/bin/true -- wrestool -l "$f"
}
mapfile -t groups < <(args_for "$small")
compare "list, small file: $small ($(stat -c %s "$small") bytes)" "${groups[@]}"
mapfile -t groups < <(args_for "$large")
compare "list, large file: $large ($(stat -c %s "$large") bytes)" "${groups[@]}"

groups=()
for cli in "${clis[@]}"; do groups+=(-- xargs -a "$list" -n1 "$cli" list); done
groups+=(-- xargs -a "$list" -n1 /usr/bin/true -- xargs -a "$list" -n1 wrestool -l)
runs=$((runs / 10)) compare "list, one process per file, the $(wc -l <"$list") smallest PE files with resources" \
  "${groups[@]}"

groups=()
for thumb in "${thumbs[@]}"; do groups+=(-- "$thumb" -s 128 "$small" "$work/t.png"); done
groups+=(-- /usr/bin/true -- wrestool -x -t14 -o "$work/w.ico" "$small")
compare "orvanta-thumbnailer -s 128 on the small file (no bar; beside wrestool -x of its icons)" "${groups[@]}"

if command -v perf >/dev/null && perf stat -r 1 true >/dev/null 2>&1; then
  echo "== perf stat -r 200 (task-clock, page faults, elapsed)"
  stat_of() {
    printf '  %s\n' "$*"
    perf stat -r 200 -e task-clock,page-faults "$@" 2>&1 >/dev/null |
      sed -n -e 's/^ *\([0-9.,]*\) msec task-clock.*/    task-clock \1 ms/p' \
        -e 's/^ *\([0-9,]*\) *page-faults.*/    page faults \1/p' \
        -e 's/^ *\([0-9.]*\) +- \([0-9.]*\) seconds time elapsed.*/    elapsed \1 s +- \2/p'
  }
  for cli in "${clis[@]}"; do stat_of "$cli" list "$small"; done
  stat_of wrestool -l "$small"
  for cli in "${clis[@]}"; do stat_of "$cli" list "$large"; done
  stat_of wrestool -l "$large"
  for thumb in "${thumbs[@]}"; do stat_of "$thumb" -s 128 "$small" "$work/t.png"; done
fi
