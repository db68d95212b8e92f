#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a C++ source of the tree differs from its clang-format form.
# Run by `./setup.sh test` as a step of its own, not by ctest: another major
# version of clang-format lays out some lines differently, so the check wants
# the version the sources were formatted with (Debian 12's, 14) and is
# skipped, saying so, with any other.
#   tests/check_format.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
clang_format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$clang_format" ]; then
  echo "format: clang-format not found (Debian package clang-format)" >&2
  exit 1
fi
version=$("$clang_format" --version)
if [[ $version != *"version 14."* ]]; then
  echo "format: skipped, the sources are formatted with clang-format 14; found: $version"
  exit 0
fi
mapfile -d '' sources < <(find about app assets bench capi cli controls examples fuzz include liborvanta main_window modules places \
  platform qt_adapter thumbnailer tools_common tests -path tests/fixtures -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
if ((${#sources[@]} == 0)); then
  echo "format: no sources found under $PWD" >&2
  exit 1
fi
if ! "$clang_format" --dry-run --Werror "${sources[@]}"; then
  echo "format: these sources differ from their clang-format form (clang-format -i FILE mends them)" >&2
  exit 1
fi
echo "format: ${#sources[@]} sources formatted"
