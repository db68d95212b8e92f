#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing (Debian 12 packages), builds, then either starts
# Orvanta or runs the whole test suite headless.
#   ./setup.sh        build and start the program
#   ./setup.sh test   check the sources' layout, build and run every test,
#                     also under ASan and UBSan
set -euo pipefail
cd "$(dirname "$0")"

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-translations-l10n libgl-dev
  qt6-tools-dev
  qt6-l10n-tools
  libpng-dev zlib1g-dev
  libgtest-dev libgmock-dev
  icoutils binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 python3 python3-pefile imagemagick
  fonts-liberation2 appstream desktop-file-utils libglib2.0-bin shared-mime-info
  libcli11-dev nlohmann-json3-dev bash-completion mandoc clang-format
  libyaml-cpp-dev
  python3-distributed
  parallel
  zsh
  fish
  xvfb
  xdotool
  openbox x11-utils
  libxcursor-dev libxfixes-dev adwaita-icon-theme
  python3-pytest
  python3-icoextract python3-pip python3-setuptools libwine python3-pil
  gcc
  dpkg-dev ccache
  hyperfine time
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=()
  [ "$(id -u)" -ne 0 ] && SUDO=(sudo)
  # env carries the setting through sudo, which would drop it from the environment.
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# One configuration of build/ serves both commands, so that neither undoes
# the other's work: `./setup.sh` after `./setup.sh test` (or the other way
# round) compiles nothing again. The warning gate is on in it, since the tree
# builds clean with the compiler this script installs. The test command also
# builds the benchmarks (it does not run them), so a change that breaks one
# fails the tests instead of going unnoticed; the plain command builds only
# what it starts and what installs beside it.
jobs=$(nproc)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
case "${1:-run}" in
  run | test) ;;
  *)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac
echo "Configuring build/ ..."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_BUILD_BENCH=ON \
  -DORVANTA_WERROR=ON "${launcher[@]}" >/dev/null
# The first build of the programs takes about 6 to 7 minutes on two cores;
# Ninja prints each step as [done/total].
if [ "${1:-run}" = run ]; then
  cmake --build build -j "$jobs" --target orvanta orvanta-cli orvanta-thumbnailer orvanta_shared
else
  cmake --build build -j "$jobs"
fi

# A second build of a tree must find nothing to do: a step that is never up
# to date would make every later run of either command build again.
nothing_left() {
  local plan
  plan=$(cmake --build "$1" -- -n "${@:2}")
  if [ "$plan" != "ninja: no work to do." ]; then
    echo "A second build of $1 still has work to do:" >&2
    echo "$plan" >&2
    exit 1
  fi
}

case "${1:-run}" in
  run)
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      echo "Built in build/. There is no display here (neither DISPLAY nor WAYLAND_DISPLAY is set)," >&2
      echo "so the window cannot open. Run the tests headless instead:  ./setup.sh test" >&2
      exit 0
    fi
    exec ./build/orvanta
    ;;
  test)
    nothing_left build
    # The layout of the sources, checked here rather than by ctest: it holds
    # for the clang-format this script installs, not for any other.
    tests/check_format.sh .
    export QT_QPA_PLATFORM=offscreen
    ctest --test-dir build --output-on-failure -j "$jobs"
    # The library-only build (ORVANTA_BUILD_GUI=OFF) with Qt out of reach, as
    # a packager builds it: Release (-O3, where GCC's flow warnings such as
    # -Wrestrict see the most), Debian's hardening flags, the project's
    # warnings as errors. Only liborvanta, the two programs, the Python module
    # and their tests; ccache keeps a second run cheap.
    flags() { echo "$(dpkg-buildflags --get "$1") $(dpkg-buildflags --get CPPFLAGS)"; }
    cmake -S . -B build-noqt -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANTA_BUILD_GUI=OFF \
      -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=TRUE -DORVANTA_BUILD_BENCH=OFF "${launcher[@]}" \
      -DCMAKE_CXX_FLAGS="$(flags CXXFLAGS)" -DORVANTA_WERROR=ON \
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
      -DCMAKE_SHARED_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
    cmake --build build-noqt -j "$jobs"
    nothing_left build-noqt
    ctest --test-dir build-noqt --output-on-failure -j "$jobs"
    # The same tests with AddressSanitizer and UndefinedBehaviorSanitizer.
    # The benchmarks are built once above; they measure the normal build only.
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANTA_SANITIZE=ON -DORVANTA_BUILD_BENCH=OFF \
      -DORVANTA_WERROR=ON "${launcher[@]}" >/dev/null
    cmake --build build-asan -j "$jobs"
    nothing_left build-asan
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      ctest --test-dir build-asan --output-on-failure -j "$jobs"
    ;;
esac
