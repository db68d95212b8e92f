# SPDX-License-Identifier: MIT
"""orvanta.compat against icoextract itself (Debian's python3-icoextract).

On every fixture and every file of Wine's libraries: where icoextract reads a
file, the same groups and the same .ico bytes for each; where it refuses one,
the same exception class or (NE, .ico, groups it cannot find) a reading of
our own. Run by ctest with the installed module first on PYTHONPATH.
"""

import io
import logging
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import icoextract
import orvanta
from orvanta import compat

logging.getLogger("icoextract").setLevel(logging.CRITICAL)

FIXTURES = Path(os.environ["ORVANTA_FIXTURES"])
WINE = Path("/usr/lib/x86_64-linux-gnu/wine")
WINE_FILES = sorted(p for arch in ("x86_64-windows", "i386-windows") if (WINE / arch).is_dir()
                    for p in (WINE / arch).iterdir() if p.is_file())
FIXTURE_FILES = sorted(p for p in FIXTURES.iterdir() if p.is_file())


def outcome(make, path):
    try:
        extractor = make(str(path))
    except Exception as error:  # noqa: BLE001 - the class is what is compared
        return error, None
    icons = []
    for num in range(len(extractor.list_group_icons())):
        try:
            icons.append(extractor.get_icon(num).getvalue())
        except Exception as error:  # noqa: BLE001
            icons.append(type(error))
    return None, icons


def compare(paths):
    """Per file: where icoextract reads, ours reads the same; returns how many
    icons matched and the files only we read."""
    matched, ours_only = 0, []
    for path in paths:
        their_error, theirs = outcome(icoextract.IconExtractor, path)
        our_error, ours = outcome(compat.IconExtractor, path)
        if their_error is None:
            assert our_error is None, (path, our_error)
            for num, (their, our) in enumerate(zip(theirs, ours)):
                if isinstance(their, bytes):
                    assert our == their, (path, num)
                    matched += 1
                else:
                    # icoextract fails on the group (an image it cannot find): ours says so, or reads it.
                    assert our is compat.InvalidIconDefinitionError or isinstance(our, bytes), (path, num, our)
            assert len(ours) == len(theirs), path
        elif isinstance(their_error, icoextract.NoIconsAvailableError):
            assert isinstance(our_error, compat.NoIconsAvailableError), (path, our_error)
        elif isinstance(their_error, OSError):
            assert type(their_error) in type(our_error).__mro__, (path, their_error, our_error)
        elif our_error is None:
            ours_only.append(path)
        else:
            # pefile's PEFormatError: not an executable it knows.
            assert isinstance(our_error, (compat.NotAnExecutableError, compat.NoIconsAvailableError)), (path, our_error)
    return matched, ours_only


def test_the_same_icons_as_icoextract_on_the_fixtures():
    matched, ours_only = compare(FIXTURE_FILES)
    assert matched >= 10
    # Beyond icoextract: NE libraries and executables, plain .ico files.
    assert {p.name for p in ours_only} >= {"ne_icons.icl", "ne_version.exe", "multi.ico"}


@pytest.mark.skipif(not WINE_FILES, reason="Wine's libraries (Debian libwine) are not installed")
def test_the_same_icons_as_icoextract_on_wines_libraries():
    matched, _ = compare(WINE_FILES)
    assert matched >= 100, matched


def test_the_api_icoextract_callers_use(tmp_path):
    path = FIXTURES / "pe32_icons.dll"
    theirs = icoextract.IconExtractor(str(path))
    ours = compat.IconExtractor(str(path))
    # By data too, the file's name winning when both are given.
    for extractor in (compat.IconExtractor(data=path.read_bytes()),
                      compat.IconExtractor(filename=str(path), data=b"not read")):
        assert extractor.get_icon().getvalue() == theirs.get_icon().getvalue()
    names = [name for name, _ in ours.list_group_icons()]
    assert names == ["MAIN", "ZAPP", 3, 7, 100]
    assert [index for _, index in ours.list_group_icons()] == list(range(5))
    assert len(ours.list_group_icons()) == len(theirs.list_group_icons())
    for num in (0, 3, -1, -5):
        got = ours.get_icon(num)
        assert isinstance(got, io.BytesIO)
        assert got.tell() == theirs.get_icon(num).tell()
        assert got.getvalue() == theirs.get_icon(num).getvalue()
        ours.export_icon(tmp_path / "ours.ico", num)
        theirs.export_icon(tmp_path / "theirs.ico", num)
        assert (tmp_path / "ours.ico").read_bytes() == (tmp_path / "theirs.ico").read_bytes()
    for num in (5, -6):
        with pytest.raises(IndexError):
            theirs.get_icon(num)
        # 0.2.0's IconNotFoundError, still the IndexError 0.1.4 code catches.
        with pytest.raises(compat.IconNotFoundError) as caught:
            ours.get_icon(num)
        assert isinstance(caught.value, IndexError) and isinstance(caught.value, compat.IconExtractorError)
    with pytest.raises(TypeError):
        ours.get_icon("0")
    with pytest.raises(ValueError):
        compat.IconExtractor()


def test_resource_id_names_a_group_as_in_icoextract_0_2_0(tmp_path):
    # pe32_icons.dll: MAIN, ZAPP, then the groups of IDs 3, 7 and 100.
    ours = compat.IconExtractor(str(FIXTURES / "pe32_icons.dll"))
    for resource_id, num in ((3, 2), (7, 3), (100, 4)):
        assert ours.get_icon(resource_id=resource_id).getvalue() == ours.get_icon(num).getvalue()
        # The resource ID wins over the index, as in icoextract.
        ours.export_icon(tmp_path / "by_id.ico", num=0, resource_id=resource_id)
        assert (tmp_path / "by_id.ico").read_bytes() == ours.get_icon(num).getvalue()
    # No group of that ID (1 is the version resource's; string names have none).
    for resource_id in (1, 1337, "MAIN"):
        with pytest.raises(compat.IconNotFoundError):
            ours.get_icon(resource_id=resource_id)
    assert not (tmp_path / "missing.ico").exists()
    with pytest.raises(compat.IconNotFoundError):
        ours.export_icon(tmp_path / "missing.ico", resource_id=1337)
    assert not (tmp_path / "missing.ico").exists()


def test_errors_where_icoextract_raises_them(tmp_path):
    (tmp_path / "text.exe").write_text("plain text\n")
    missing = tmp_path / "missing.exe"
    with pytest.raises(FileNotFoundError):
        icoextract.IconExtractor(str(missing))
    with pytest.raises(FileNotFoundError) as caught:
        compat.IconExtractor(str(missing))
    assert isinstance(caught.value, orvanta.OrvantaError) and caught.value.filename == str(missing)
    for name in ("pe32_noicons.dll",):
        with pytest.raises(icoextract.NoIconsAvailableError):
            icoextract.IconExtractor(str(FIXTURES / name))
        with pytest.raises(compat.NoIconsAvailableError):
            compat.IconExtractor(str(FIXTURES / name))
    with pytest.raises(compat.NotAnExecutableError) as caught:
        compat.IconExtractor(str(tmp_path / "text.exe"))
    assert isinstance(caught.value, compat.IconExtractorError)
    assert isinstance(caught.value, orvanta.OrvantaError)
    assert caught.value.kind == "not-a-windows-executable"
    assert issubclass(compat.NoIconsAvailableError, compat.IconExtractorError)
    assert issubclass(compat.InvalidIconDefinitionError, compat.IconExtractorError)


PEER_SUITE = Path(os.environ["ORVANTA_SOURCE"]) / "tests" / "peers" / "icoextract-0.2.0"

# What the peer suite's Makefile asks of a mingw-w64 gcc, with binutils alone:
# its testapp.c only shows a message box, so an entry point that returns
# stands in for it; the resources, the part under test, are windres's.
FAKE_GCC = """#!/bin/sh
set -eu
out= res=
while [ $# -gt 0 ]; do
    case $1 in -o) out=$2; shift ;; *.res) res=$1 ;; esac
    shift
done
printf '.globl %s\\n%s:\\n\\tret\\n' {entry} {entry} > "$out.s"
{arch}-w64-mingw32-as "$out.s" -o "$out.o"
{arch}-w64-mingw32-ld --subsystem windows -e {entry} -o "$out" "$out.o" $res
"""
# windres through the host's cpp, with the two names of windows.h the .rc uses.
FAKE_WINDRES = """#!/bin/sh
exec /usr/bin/{arch}-w64-mingw32-windres --preprocessor=cpp --preprocessor-arg=-I{include} "$@"
"""


def test_icoextract_0_2_0_own_suite_passes_through_a_package_named_icoextract(tmp_path):
    suite = tmp_path / "suite"
    shutil.copytree(PEER_SUITE, suite)
    tools = tmp_path / "bin"
    include = tmp_path / "include"
    tools.mkdir()
    include.mkdir()
    (include / "windows.h").write_text("#define VOS_NT 0x00040000L\n#define VFT_APP 0x00000001L\n")
    for arch, entry in (("x86_64", "_start"), ("i686", "__start")):
        for name, text in ((f"{arch}-w64-mingw32-gcc", FAKE_GCC), (f"{arch}-w64-mingw32-windres", FAKE_WINDRES)):
            (tools / name).write_text(text.format(arch=arch, entry=entry, include=include))
            (tools / name).chmod(0o755)
    # ImageMagick's own convert, not a wrapper of the same name earlier on PATH.
    magick = shutil.which("convert-im6.q16") or shutil.which("convert")
    (tools / "convert").symlink_to(magick)
    env = dict(os.environ, PATH=f"{tools}:{os.environ['PATH']}")
    subprocess.run(["make", "-C", str(suite)], env=env, check=True, capture_output=True)

    # The drop-in under icoextract's name, first on the path: the suite imports it.
    shim = tmp_path / "shim" / "icoextract"
    shim.mkdir(parents=True)
    (shim / "__init__.py").write_text("from orvanta.compat import *  # noqa: F401,F403\n")
    env["PYTHONPATH"] = os.pathsep.join([str(shim.parent), os.environ.get("PYTHONPATH", "")])
    found = subprocess.run([sys.executable, "-c", "import icoextract; print(icoextract.__file__)"], env=env,
                           capture_output=True, text=True, check=True)
    assert found.stdout.strip() == str(shim / "__init__.py")
    run = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", "test_extract.py"],
                         cwd=suite, env=env, capture_output=True, text=True)
    assert run.returncode == 0, run.stdout + run.stderr
    assert "4 passed" in run.stdout, run.stdout
