#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Orvanta's per-file costs beside icoutils and beside the floor of the walk,
# each pair side by side in one run, then the peak memory of one run of each
# command (GNU time, max RSS in KiB). The bars (one process per file, the
# PNG export of shell32.dll, the search against its floor) go through
# bench_interleave: the commands in turn, A B A B..., medians of wall and CPU
# time and run-by-run ratios, the whole comparison repeated
# (ORVANTA_BENCH_REPEATS, 3 by default), so that other work on the machine
# weighs on both sides alike. The others use hyperfine. ORVANTA_BENCH_ONLY
# runs some sections alone ("2", "1,4").
#
# Usage: bench/bench_vs_icoutils.sh BUILD_DIR [WORK_DIR]
#   BUILD_DIR  a build with -DORVANTA_BUILD_BENCH=ON (orvanta-cli,
#              orvanta-thumbnailer, bench/bench_walk_floor,
#              bench/bench_interleave)
#   WORK_DIR   a folder on disk for the outputs and the generated tree
#              (default: a new folder under /var/tmp)
# Needs hyperfine, icoutils (wrestool, icotool), GNU time and Debian's libwine
# (shell32.dll and the other DLLs under /usr/lib/x86_64-linux-gnu/wine).
set -euo pipefail

build=$(realpath "${1:?usage: bench_vs_icoutils.sh BUILD_DIR [WORK_DIR]}")
work=${2:-$(mktemp -d /var/tmp/orvanta-bench-XXXXXX)}
mkdir -p "$work"
work=$(realpath "$work")
cli=$build/orvanta-cli
thumb=$build/orvanta-thumbnailer
floor=$build/bench/bench_walk_floor
interleave=$build/bench/bench_interleave
wine=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
shell32=$wine/shell32.dll
runs=${ORVANTA_BENCH_RUNS:-10}
repeats=${ORVANTA_BENCH_REPEATS:-3}
only=${ORVANTA_BENCH_ONLY:-} # sections to run, "2" or "1,4"; all when empty
want() { [ -z "$only" ] || [[ ",$only," == *",$1,"* ]]; }

for tool in hyperfine wrestool icotool /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
[ -f "$shell32" ] || { echo "missing: $shell32 (Debian package libwine)" >&2; exit 2; }

peak() { # label, command...
  local label=$1; shift
  /usr/bin/time -f '%M' -o "$work/peak.txt" "$@" >/dev/null 2>&1 || true
  printf '  peak memory %-44s %s KiB\n' "$label" "$(tail -1 "$work/peak.txt")"
}

linkage() { # the shared objects a program loads, or "static"
  if ldd "$1" 2>&1 | grep -q -e 'statically linked' -e 'not a dynamic executable'; then
    echo "static"
  else
    echo "$(ldd "$1" | wc -l) shared objects, Qt: $(ldd "$1" | grep -c -i qt || true)"
  fi
}
echo "== orvanta-cli: $(linkage "$cli")"
echo "== orvanta-thumbnailer: $(linkage "$thumb")"

# 1. One process per file over the 40 smallest PE files of libwine that hold resources.
list=$work/pe-files.txt
find "$wine" -maxdepth 1 -type f \( -name '*.dll' -o -name '*.exe' \) -printf '%s %p\n' | sort -n |
  while read -r size path; do
    if wrestool -l "$path" 2>/dev/null | grep -q .; then echo "$path"; fi
  done | head -40 >"$list" || true # head ends the loop early
if want 1; then
  echo "== 1. list, one process per file, $(wc -l <"$list") PE files ($(xargs du -cb <"$list" | tail -1 | cut -f1) bytes)"
  for r in $(seq "$repeats"); do
    "$interleave" -r $((runs * 4)) -w 3 \
      -- xargs -a "$list" -n1 "$cli" list \
      -- xargs -a "$list" -n1 wrestool -l
  done
  peak "orvanta-cli list (largest of them)" "$cli" list "$(tail -1 "$list")"
  peak "wrestool -l (largest of them)" wrestool -l "$(tail -1 "$list")"
fi

# 2. Every image of shell32.dll as PNG into a folder on disk, the folders
# emptied before every run (not timed): orvanta-cli on every core, on one
# thread, and icoutils (wrestool -x then icotool -x, through sh) last, so
# that the ratios are to it. The load average is printed with the numbers:
# the CPU times show what a busy machine hides in the wall times.
if want 2; then
  png_o=$work/png-orvanta png_w=$work/png-wrestool
  echo "== 2. all images of shell32.dll as PNG ($(wrestool -l -t14 "$shell32" | wc -l) groups), $(nproc) cores"
  for r in $(seq "$repeats"); do
    echo "  load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
    "$interleave" -r "$runs" -w 2 \
      -p "rm -rf $png_o $png_w && mkdir -p $png_o $png_w/ico $png_w/png" \
      -- "$cli" export "$shell32" --format png --size all --all --out "$png_o" \
      -- "$cli" export "$shell32" --format png --size all --all --out "$png_o" --jobs 1 \
      -- sh -c "wrestool -x -t14 -o $png_w/ico $shell32 && icotool -x -o $png_w/png $png_w/ico/*.ico"
  done
  echo "  load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
  rm -rf "$png_o" && mkdir -p "$png_o"
  peak "orvanta-cli export png --size all" "$cli" export "$shell32" --format png --size all --all --out "$png_o"
  rm -rf "$png_o" && mkdir -p "$png_o"
  peak "orvanta-cli export png --size all --jobs 1" "$cli" export "$shell32" --format png --size all --all --out "$png_o" --jobs 1
  rm -rf "$png_w" && mkdir -p "$png_w/ico" "$png_w/png"
  peak "wrestool -x" wrestool -x -t14 -o "$png_w/ico" "$shell32"
  peak "icotool -x" sh -c "icotool -x -o $png_w/png $png_w/ico/*.ico"
  echo "  files: orvanta $(ls "$png_o" | wc -l), icotool $(ls "$png_w/png" | wc -l)"
fi

# 3. Every icon of shell32.dll as a .ico file as stored.
if want 3; then
  ico_o=$work/ico-orvanta ico_w=$work/ico-wrestool
  echo "== 3. all icons of shell32.dll as .ico"
  hyperfine --warmup 1 --runs "$runs" \
    --prepare "rm -rf $ico_o && mkdir -p $ico_o" \
    -n "orvanta-cli export --format ico-original --all" \
    "$cli export $shell32 --format ico-original --all --out $ico_o" \
    --prepare "rm -rf $ico_w && mkdir -p $ico_w" \
    -n "wrestool -x -t14" "wrestool -x -t14 -o $ico_w $shell32"
  rm -rf "$ico_o" && mkdir -p "$ico_o"
  peak "orvanta-cli export ico-original" "$cli" export "$shell32" --format ico-original --all --out "$ico_o"
  rm -rf "$ico_w" && mkdir -p "$ico_w"
  peak "wrestool -x -t14" wrestool -x -t14 -o "$ico_w" "$shell32"
fi

# 4. search --recursive over a generated tree: 500 folders of 100 files, one
# in eight a candidate (.exe, hard links of small real PE files), the rest
# empty .txt files.
if want 4; then
  tree=$work/tree
  if [ ! -d "$tree" ]; then
    mapfile -t pes <"$list"
    for d in $(seq 0 499); do
      mkdir -p "$tree/d$((d / 25))/e$d"
      for f in $(seq 0 99); do
        p=$tree/d$((d / 25))/e$d/f$f
        if [ $((f % 8)) -eq 0 ]; then ln "${pes[$(((d + f) % ${#pes[@]}))]}" "$p.exe" 2>/dev/null || cp "${pes[0]}" "$p.exe"
        else : >"$p.txt"; fi
      done
    done
  fi
  echo "== 4. search --recursive, $(find "$tree" -type f | wc -l) files, $(find "$tree" -name '*.exe' | wc -l) candidates"
  # The floor: the same walk opening and reading 4 KiB of each candidate.
  for r in $(seq "$repeats"); do
    "$interleave" -r $((runs * 4)) -w 3 \
      -- "$cli" search --recursive "$tree" \
      -- "$floor" "$tree" .exe
  done
  peak "orvanta-cli search --recursive" "$cli" search --recursive "$tree"
  peak "floor" "$floor" "$tree" .exe
fi

# 6. The cursors of user32.dll: every image as PNG (export --cursors --size
# all) on every core, on one thread, then icoutils (wrestool -x of the cursor
# groups, then icotool -x); and every group as an Xcursor file on every core
# and on one thread. Interleaved as in 2, the folders emptied before each run.
if want 6; then
  user32=$wine/user32.dll
  cur_o=$work/cursors-orvanta cur_w=$work/cursors-wrestool
  echo "== 6. the cursors of user32.dll ($(wrestool -l -t12 "$user32" | wc -l) groups), $(nproc) cores"
  for r in $(seq "$repeats"); do
    echo "  load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
    echo "  all images as PNG"
    "$interleave" -r "$runs" -w 2 \
      -p "rm -rf $cur_o $cur_w && mkdir -p $cur_o $cur_w/cur $cur_w/png" \
      -- "$cli" export --cursors "$user32" --format png --size all --all --out "$cur_o" \
      -- "$cli" export --cursors "$user32" --format png --size all --all --out "$cur_o" --jobs 1 \
      -- sh -c "wrestool -x -t12 -o $cur_w/cur $user32 && icotool -x -o $cur_w/png $cur_w/cur/*.cur"
    echo "  every group as an Xcursor file"
    "$interleave" -r "$runs" -w 2 -p "rm -rf $cur_o && mkdir -p $cur_o" \
      -- "$cli" export --cursors "$user32" --format xcursor --all --out "$cur_o" \
      -- "$cli" export --cursors "$user32" --format xcursor --all --out "$cur_o" --jobs 1
  done
  rm -rf "$cur_o" && mkdir -p "$cur_o"
  peak "orvanta-cli export --cursors png --size all" "$cli" export --cursors "$user32" --format png --size all --all --out "$cur_o"
  rm -rf "$cur_o" && mkdir -p "$cur_o"
  peak "orvanta-cli export --cursors xcursor" "$cli" export --cursors "$user32" --format xcursor --all --out "$cur_o"
  echo "  files: orvanta $(ls "$cur_o" | wc -l) Xcursor, icotool $(ls "$cur_w/png" | wc -l) PNG"
fi

# 5. Process start; the thumbnail of the smallest of the files with an icon.
if want 5; then
  small=$(find "$wine" -maxdepth 1 -type f \( -name '*.dll' -o -name '*.exe' \) -printf '%s %p\n' | sort -n |
    while read -r size f; do if wrestool -l -t14 "$f" 2>/dev/null | grep -q .; then echo "$f"; break; fi; done || true)
  echo "== 5. process start"
  hyperfine -N --warmup 5 --runs $((runs * 10)) \
    -n "orvanta-cli --help" "$cli --help" \
    -n "orvanta-thumbnailer -s 128 (small file)" "$thumb -s 128 $small $work/thumb.png" \
    -n "wrestool --help" "wrestool --help"
  peak "orvanta-cli --help" "$cli" --help
  peak "orvanta-thumbnailer" "$thumb" -s 128 "$small" "$work/thumb.png"
  echo "(thumbnail of $small, $(stat -c %s "$small") bytes; outputs and tree in $work)"
fi
