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
        with pytest.raises(IndexError):
            ours.get_icon(num)
    with pytest.raises(TypeError):
        ours.get_icon("0")
    with pytest.raises(ValueError):
        compat.IconExtractor()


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
