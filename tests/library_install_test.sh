#!/bin/sh
# SPDX-License-Identifier: MIT
# The library as another program meets it: installed into a scratch prefix,
# then, by step:
#   install  - cmake --install into PREFIX; liborvanta.so.N with its SONAME,
#              the header, orvanta.pc, the CMake package, the Python module;
#              the library exports the C API alone, each function under the
#              symbol version that brought it, and neither holds nor loads
#              yaml-cpp or Qt; orvanta.pc names PREFIX, and installed for
#              /usr (DESTDIR) gives pkg-config nothing to add to -I or -L
#   example  - examples/extract_icon.c built with `pkg-config --cflags --libs
#              orvanta` alone (as C99, warnings as errors, Debian's hardening
#              flags), run on a fixture: a 256 x 256 PNG; run on a text file:
#              exit 1 and the reason; tests/library_api_check.c built the same
#              way and run (version number, sizes, errors, threads);
#              examples/list_icons.c, built the same way, prints what
#              orvanta-cli list prints on every fixture; the same program
#              built by a CMake project through find_package(Orvanta)
#   programs - the installed orvanta-thumbnailer and orvanta-cli run from
#              PREFIX/bin; the window and its desktop files installed exactly
#              when GUI (ORVANTA_BUILD_GUI) is ON; then, in a tree installed
#              afresh, the desktop files named after the metainfo's id and
#              passing desktop-file-validate and appstreamcli validate, and no
#              file holding an address under a domain reserved for examples
#              or a name made up for the credits
#   python   - pytest over the installed module (tests/python), checked against
#              orvanta-cli and icoextract, and on the hostile files MAKE_HOSTILE
#              writes
#   pip      - pip install ./python, the library found by its SONAME
#   venv     - pip install --no-index ./python into a plain venv (no system
#              site packages, nothing to fetch), the library found by its
#              SONAME and by ORVANTA_LIBRARY
# Usage: library_install_test.sh STEP BUILD_DIR SOURCE_DIR PREFIX [PYTHON|CLI|GUI] [CLI] [MAKE_HOSTILE]
set -eu
step=$1 build=$2 src=$3 prefix=$4
fail() { echo "FAIL: $*" >&2; exit 1; }

pcfile() { find "$prefix" -name orvanta.pc | head -n 1; }

case $step in
install)
    rm -rf "$prefix"
    cmake --install "$build" --prefix "$prefix" >/dev/null
    lib=$(find "$prefix" -name 'liborvanta.so.*.*.*' | head -n 1)
    [ -n "$lib" ] || fail "no liborvanta.so.N.N.N under $prefix"
    soname=$(readelf -d "$lib" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
    case $soname in liborvanta.so.[0-9]*) ;; *) fail "SONAME '$soname'" ;; esac
    [ -L "$(dirname "$lib")/$soname" ] || fail "no $soname link"
    [ -f "$prefix/include/orvanta/orvanta.h" ] || fail "no header"
    [ -n "$(pcfile)" ] || fail "no orvanta.pc"
    [ -n "$(find "$prefix" -name OrvantaConfig.cmake)" ] || fail "no CMake package"
    [ -n "$(find "$prefix" -path '*dist-packages/orvanta/__init__.py')" ] || fail "no Python module"
    [ -n "$(find "$prefix" -path '*dist-packages/orvanta/compat.py')" ] || fail "no orvanta.compat"
    # Only the C API leaves the library.
    others=$(nm -D --defined-only "$lib" | awk '$2 ~ /[TDBRVW]/ && $3 !~ /^orvanta_/ {print $3}')
    [ -z "$others" ] || fail "exported beyond the C API: $others"
    # What it exports comes from the core; it loads neither yaml-cpp nor Qt
    # and holds none of the places' code (the launchers' YAML and VDF).
    needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    if echo "$needed" | grep -Eiq 'yaml|Qt'; then fail "loads: $needed"; fi
    undefined=$(nm -D --undefined-only "$lib" | grep -Ei 'YAML|Qt' || true)
    [ -z "$undefined" ] || fail "needs from elsewhere: $undefined"
    places=$(nm -C "$lib" | grep -Ei 'orv::(places|vdf)|YAML::' || true)
    [ -z "$places" ] || fail "holds the places: $places"
    # 1.0's functions keep their version; later ones come under their own.
    versions=$(objdump -T "$lib")
    echo "$versions" | grep -Eq 'ORVANTA_1[[:space:]]+orvanta_open_path$' || fail "orvanta_open_path not in ORVANTA_1"
    echo "$versions" | grep -Eq 'ORVANTA_1\.1[[:space:]]+orvanta_version_number$' ||
        fail "orvanta_version_number not in ORVANTA_1.1"
    echo "$versions" | grep -Eq 'ORVANTA_1\.2[[:space:]]+orvanta_cursor_cur$' || fail "orvanta_cursor_cur not in ORVANTA_1.2"
    # orvanta.pc says where it lies in words pkg-config can compare with the
    # system's folders.
    export PKG_CONFIG_PATH="$(dirname "$(pcfile)")"
    cflags=$(pkg-config --cflags orvanta | sed "s/ *$//")
    [ "$cflags" = "-I$prefix/include" ] || fail "--cflags: $cflags"
    system="$prefix.system"
    rm -rf "$system"
    DESTDIR="$system" cmake --install "$build" --prefix /usr >/dev/null
    PKG_CONFIG_PATH="$(dirname "$(find "$system" -name orvanta.pc | head -n 1)")"
    cflags=$(pkg-config --cflags orvanta | sed "s/ *$//")
    libs=$(pkg-config --libs orvanta | sed "s/ *$//")
    [ -z "$cflags" ] || fail "--cflags for /usr: $cflags"
    [ "$libs" = "-lorvanta" ] || fail "--libs for /usr: $libs"
    rm -rf "$system"
    echo "installed $lib ($soname)"
    ;;
example)
    export PKG_CONFIG_PATH="$(dirname "$(pcfile)")"
    work="$prefix/example"
    mkdir -p "$work"
    # A Debian package's flags (fortify, format checks), as its C programs are built.
    hardening=""
    if command -v dpkg-buildflags >/dev/null; then
        hardening="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get LDFLAGS)"
    fi
    # shellcheck disable=SC2046,SC2086
    cc -std=c99 -Wall -Wextra -pedantic -Werror $hardening "$src/examples/extract_icon.c" \
        $(pkg-config --cflags --libs orvanta) -o "$work/extract_icon"
    export LD_LIBRARY_PATH="$(pkg-config --variable=libdir orvanta)"
    "$work/extract_icon" "$src/tests/fixtures/pe32_icons.dll" "$work/out.png"
    # The PNG signature, then IHDR's width and height: 256 x 256.
    header=$(od -An -tx1 -N24 "$work/out.png" | tr -d ' \n')
    [ "$(echo "$header" | cut -c1-16)" = "89504e470d0a1a0a" ] || fail "not a PNG: $header"
    [ "$(echo "$header" | cut -c33-48)" = "0000010000000100" ] || fail "not 256 x 256: $header"
    printf 'plain text\n' >"$work/notes.exe"
    if "$work/extract_icon" "$work/notes.exe" "$work/no.png" 2>"$work/err"; then fail "a text file gave an icon"; fi
    grep -q "notes.exe: not a Windows executable" "$work/err" || fail "reason: $(cat "$work/err")"
    [ ! -e "$work/no.png" ] || fail "wrote a PNG for a text file"
    echo "extract_icon wrote a 256 x 256 PNG"
    # shellcheck disable=SC2046,SC2086
    cc -std=c99 -Wall -Wextra -pedantic -Werror $hardening -pthread "$src/tests/library_api_check.c" \
        $(pkg-config --cflags --libs orvanta) -o "$work/library_api_check"
    "$work/library_api_check" "$src/tests/fixtures/pe32_icons.dll" MAIN "$src/tests/fixtures/pe32_cursors.dll" \
        "$src/tests/fixtures/src/point.cur" || fail "library_api_check"
    echo "library_api_check passed"
    # list_icons prints what orvanta-cli list prints, on every fixture.
    cli=$5
    # shellcheck disable=SC2046,SC2086
    cc -std=c99 -Wall -Wextra -pedantic -Werror $hardening "$src/examples/list_icons.c" \
        $(pkg-config --cflags --libs orvanta) -o "$work/list_icons"
    for f in "$src"/tests/fixtures/*.dll "$src"/tests/fixtures/*.exe "$src"/tests/fixtures/*.icl \
        "$src"/tests/fixtures/*.ico; do
        "$work/list_icons" "$f" >"$work/ours.txt"
        "$cli" list "$f" >"$work/cli.txt"
        cmp -s "$work/ours.txt" "$work/cli.txt" || fail "list_icons and orvanta-cli list differ on $f"
    done
    echo "list_icons agrees with orvanta-cli list on every fixture"
    # The CMake package: find_package(Orvanta) and Orvanta::orvanta, nothing else.
    mkdir -p "$work/cmake"
    cat >"$work/cmake/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.22)
project(consumer C)
find_package(Orvanta 1 REQUIRED)
add_executable(extract_icon "$src/examples/extract_icon.c")
target_link_libraries(extract_icon PRIVATE Orvanta::orvanta)
CMAKE
    cmake -S "$work/cmake" -B "$work/cmake/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
    cmake --build "$work/cmake/build" >/dev/null
    "$work/cmake/build/extract_icon" "$src/tests/fixtures/multi.ico" "$work/cmake.png"
    [ "$(od -An -tx1 -N8 "$work/cmake.png" | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "CMake consumer: no PNG"
    echo "a CMake project found Orvanta::orvanta and wrote a PNG"
    ;;
programs)
    gui=$5 work="$prefix/programs"
    mkdir -p "$work"
    side() { od -An -tu1 -j16 -N8 "$1" | awk '{print $3 * 256 + $4 "x" $7 * 256 + $8}'; }
    # Never enlarged: group 0 of pe32_icons.dll is 32 x 32 at most; pe32plus_icons.exe's has 256 x 256.
    "$prefix/bin/orvanta-thumbnailer" -s 128 "$src/tests/fixtures/pe32_icons.dll" "$work/small.png"
    [ "$(side "$work/small.png")" = "32x32" ] || fail "thumbnail of pe32_icons.dll: $(side "$work/small.png")"
    "$prefix/bin/orvanta-thumbnailer" -s 128 "$src/tests/fixtures/pe32plus_icons.exe" "$work/large.png"
    [ "$(side "$work/large.png")" = "128x128" ] || fail "thumbnail of pe32plus_icons.exe: $(side "$work/large.png")"
    printf 'plain text\n' >"$work/notes.exe"
    if "$prefix/bin/orvanta-thumbnailer" -s 128 "$work/notes.exe" "$work/none.png" 2>/dev/null; then
        fail "a thumbnail of a text file"
    fi
    [ ! -e "$work/none.png" ] || fail "wrote a thumbnail of a text file"
    "$prefix/bin/orvanta-cli" list "$src/tests/fixtures/multi.ico" >"$work/list.txt" || fail "orvanta-cli list"
    [ "$(wc -l <"$work/list.txt")" -eq 1 ] || fail "orvanta-cli list multi.ico: $(cat "$work/list.txt")"
    window=no
    [ -e "$prefix/bin/orvanta" ] && window=yes
    desktop=$(find "$prefix/share/applications" -name '*.desktop' 2>/dev/null | head -n 1)
    case $gui in
    ON) [ $window = yes ] && [ -n "$desktop" ] || fail "the window or its desktop entry is missing" ;;
    *) [ $window = no ] && [ -z "$desktop" ] || fail "a build without the window installed it" ;;
    esac
    echo "the installed programs run (window installed: $window)"
    # What the package ships, alone in a tree of its own.
    tree="$work/tree"
    rm -rf "$tree"
    cmake --install "$build" --prefix "$tree" >/dev/null
    if [ "$gui" = ON ]; then
        for tool in desktop-file-validate appstreamcli; do
            command -v $tool >/dev/null || fail "no $tool (apt-get install desktop-file-utils appstream)"
        done
        metainfo=$(find "$tree/share/metainfo" -name '*.metainfo.xml')
        [ "$(echo "$metainfo" | wc -l)" -eq 1 ] || fail "metainfo files: $metainfo"
        id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo")
        [ "$(basename "$metainfo")" = "$id.metainfo.xml" ] || fail "metainfo $metainfo for id $id"
        for f in "share/applications/$id.desktop" "share/mime/packages/$id.xml" "share/thumbnailers/$id.thumbnailer" \
            "share/icons/hicolor/48x48/apps/$id.png"; do
            [ -f "$tree/$f" ] || fail "no $f"
        done
        grep -qx "Icon=$id" "$tree/share/applications/$id.desktop" || fail "the desktop entry's icon is not $id"
        grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "launchable"
        desktop-file-validate "$tree/share/applications/$id.desktop" || fail "desktop-file-validate"
        appstreamcli validate --no-net --pedantic "$metainfo" >"$work/appstream.txt" 2>&1 ||
            fail "appstreamcli validate: $(cat "$work/appstream.txt")"
        echo "the desktop files of $id validate"
    fi
    # Every file, the programs and translations too (Qt keeps its texts as
    # UTF-16), read for the reserved domains and the credits' made-up names.
    /usr/bin/python3 - "$tree" <<'PY' || fail "a reserved domain or a made-up name is installed"
import os, sys
words = ["example.org", "example.com", "example.net", "org.example", "Autore Esempio", "Collaboratore Esempio"]
needles = [w.lower().encode(e) for w in words for e in ("utf-8", "utf-16-le", "utf-16-be")]
found = 0
for folder, _, files in os.walk(sys.argv[1]):
    for name in files:
        path = os.path.join(folder, name)
        if os.path.islink(path):
            continue
        with open(path, "rb") as f:
            data = f.read().lower()
        for n in needles:
            if n in data:
                print(f"{path}: {n!r}", file=sys.stderr)
                found += 1
sys.exit(1 if found else 0)
PY
    echo "no installed file names a reserved domain or a made-up person"
    ;;
python)
    python=$5 cli=$6 hostile=$7
    pkg=$(dirname "$(find "$prefix" -path '*dist-packages/orvanta/__init__.py' | head -n 1)")
    export PYTHONPATH="$(dirname "$pkg")"
    unset ORVANTA_LIBRARY
    export ORVANTA_CLI="$cli" ORVANTA_FIXTURES="$src/tests/fixtures" ORVANTA_SOURCE="$src" ORVANTA_PREFIX="$prefix"
    export ORVANTA_MAKE_HOSTILE="$hostile"
    cd "$prefix"
    exec "$python" -m pytest -q -p no:cacheprovider "$src/tests/python"
    ;;
pip)
    # pip install ./python, as a launcher's build does, against the library of
    # the prefix found by its SONAME through the loader's path (as a library
    # the system installed is): the module carries no path to it.
    python=$5
    work="$prefix/pip"
    rm -rf "$work"
    mkdir -p "$work"
    # From a copy: setuptools leaves build/ and *.egg-info beside the sources.
    cp -r "$src/python" "$work/source"
    "$python" -m pip install -q --no-build-isolation --no-deps --no-index --disable-pip-version-check \
        --target "$work/site" "$work/source" >"$prefix/pip.log" 2>&1 || fail "pip install: $(cat "$prefix/pip.log")"
    [ -f "$work/site/orvanta/compat.py" ] || fail "pip installed no orvanta/compat.py"
    [ ! -e "$work/site/orvanta/_location.py" ] || fail "pip installed a build's _location.py"
    libdir=$(dirname "$(find "$prefix" -name 'liborvanta.so.1' | head -n 1)")
    unset ORVANTA_LIBRARY
    cd "$work"
    if PYTHONPATH="$work/site" "$python" -c 'import orvanta' 2>/dev/null; then
        fail "the module loaded without the library on the loader's path"
    fi
    PYTHONPATH="$work/site" LD_LIBRARY_PATH="$libdir" "$python" - "$src/tests/fixtures/pe32_icons.dll" <<'PY' ||
import sys, orvanta
from orvanta.compat import IconExtractor
assert orvanta.__file__.startswith(sys.path[0]) or "/pip/site/" in orvanta.__file__, orvanta.__file__
assert orvanta.IconFile(sys.argv[1]).png_bytes(0, 48)[:4] == b"\x89PNG"
assert IconExtractor(sys.argv[1]).get_icon().getvalue()[:4] == b"\0\0\1\0"
PY
        fail "the pip-installed module did not work"
    echo "pip install ./python works against liborvanta.so.1 found by its SONAME"
    ;;
venv)
    # A venv of its own, without the system's site packages, and no index:
    # the module's build backend is in its source.
    python=$5
    work="$prefix/venv"
    rm -rf "$work"
    mkdir -p "$work"
    cp -r "$src/python" "$work/source"
    "$python" -m venv "$work/env" || fail "python3 -m venv"
    "$work/env/bin/python" -c 'import sys; assert sys.prefix != sys.base_prefix' || fail "not a venv"
    if "$work/env/bin/python" -c 'import pefile' 2>/dev/null; then fail "the venv sees the system's site packages"; fi
    (cd "$work" && env -u PIP_FIND_LINKS "$work/env/bin/python" -m pip install -q --no-index \
        --disable-pip-version-check ./source >"$prefix/venv.log" 2>&1) || fail "pip install: $(cat "$prefix/venv.log")"
    lib=$(find "$prefix" -name 'liborvanta.so.1' | head -n 1)
    unset ORVANTA_LIBRARY
    cd "$work"
    for how in loader variable; do
        if [ $how = loader ]; then
            run() { LD_LIBRARY_PATH="$(dirname "$lib")" "$@"; }
        else
            run() { ORVANTA_LIBRARY="$lib" "$@"; }
        fi
        run "$work/env/bin/python" - "$src/tests/fixtures/pe32_icons.dll" <<'PY' || fail "the venv's module ($how)"
import sys, orvanta
assert orvanta.__file__.startswith(sys.prefix), orvanta.__file__
icons = orvanta.IconFile(sys.argv[1])
assert [g.name for g in icons.groups][:2] == ["MAIN", "ZAPP"]
assert icons.png_bytes(0, 48)[:4] == b"\x89PNG"
PY
    done
    echo "pip install --no-index ./python works in a plain venv"
    ;;
*)
    fail "unknown step $step"
    ;;
esac
