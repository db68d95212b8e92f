# SPDX-License-Identifier: MIT
"""The Python module orvanta, as installed, against orvanta-cli on every fixture.

Run by ctest (library_python) with the installed module first on PYTHONPATH,
ORVANTA_CLI naming the command line and ORVANTA_FIXTURES the fixtures.
"""

import errno
import json
import os
import subprocess
import tempfile
import threading
from pathlib import Path

import pytest

import orvanta

CLI = os.environ["ORVANTA_CLI"]
FIXTURES = Path(os.environ["ORVANTA_FIXTURES"])
FILES = sorted(p for p in FIXTURES.iterdir() if p.is_file() and p.suffix in {".dll", ".exe", ".icl", ".ico"})
KINDS = {
    "pe32_icons.dll": "pe32",
    "pe32plus_icons.exe": "pe32+",
    "ne_icons.icl": "ne",
    "ne_version.exe": "ne",
    "multi.ico": "ico",
}


def cli_json(*args):
    run = subprocess.run([CLI, *args], capture_output=True, check=True)
    return json.loads(run.stdout)


def test_the_module_is_the_installed_one():
    # Not a copy of the source tree: the prefix's module, over the prefix's library.
    assert "dist-packages" in orvanta.__file__
    assert orvanta.library_version.count(".") == 2


def test_every_container_kind_is_among_the_fixtures():
    assert {orvanta.IconFile(FIXTURES / name).kind for name in KINDS} == {"pe32", "pe32+", "ne", "ico"}
    for name, kind in KINDS.items():
        assert orvanta.IconFile(FIXTURES / name).kind == kind, name


@pytest.mark.parametrize("path", FILES, ids=[p.name for p in FILES])
def test_agrees_with_the_command_line(path, tmp_path):
    icons = orvanta.IconFile(path)
    info = cli_json("info", "--json", str(path))[0]
    assert icons.description == info["description"]
    groups = icons.groups
    assert len(groups) == info["icons"]

    listed = cli_json("list", "--json", str(path))
    assert [g.index for g in groups] == [g["index"] for g in listed]
    for group, entry in zip(groups, listed):
        assert group.resource_id == entry.get("id")
        assert group.name == entry.get("name")
        assert [(i.width, i.height, i.bit_count) for i in group.images] == [
            (i["width"], i["height"], i["bits"]) for i in entry["images"]
        ]
        formats = [("PNG" if i.is_png else "DIB") if i.is_readable else None for i in group.images]
        assert formats == [i["format"] if i["format"] in ("PNG", "DIB") else None for i in entry["images"]]
        assert all(i.byte_size > 0 for i in group.images if i.is_readable)

    for group in groups:
        out = tmp_path / str(group.index)
        out.mkdir()
        subprocess.run([CLI, "export", "-q", "-f", "ico-original", "-o", str(out), "-i", str(group.index), str(path)],
                       capture_output=True, check=True)
        written = list(out.iterdir())
        assert len(written) == 1
        assert icons.ico_bytes(group.index) == written[0].read_bytes()


@pytest.mark.parametrize("path", FILES, ids=[p.name for p in FILES])
def test_bytes_in_memory_answer_as_the_path_does(path):
    by_path = orvanta.IconFile(path)
    in_memory = orvanta.IconFile(data=path.read_bytes())
    assert in_memory.kind == by_path.kind
    assert in_memory.description == by_path.description
    assert in_memory.groups == by_path.groups
    for group in by_path.groups:
        assert in_memory.ico_bytes(group.index) == by_path.ico_bytes(group.index)
        assert in_memory.png_bytes(group.index) == by_path.png_bytes(group.index)


def png_size(png):
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    return int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big")


def test_png_at_a_size_and_the_largest():
    icons = orvanta.IconFile(FIXTURES / "pe32plus_icons.exe")
    for group in icons.groups:
        largest = max(max(i.width, i.height) for i in group.images)
        assert png_size(icons.png_bytes(group.index)) == (largest, largest)
        for size in (16, 48, 256):
            assert png_size(icons.png_bytes(group.index, size=size)) == (size, size)
    width, height, pixels = icons.rgba(0, 32)
    assert (width, height, len(pixels)) == (32, 32, 32 * 32 * 4)
    assert any(pixels[3::4]), "some pixel is not transparent"
    with pytest.raises(ValueError):
        icons.png_bytes(0, size=0)


def test_errors_say_why(tmp_path):
    text = tmp_path / "readme.exe"
    text.write_text("plain text\n")
    cut = tmp_path / "cut.dll"
    cut.write_bytes((FIXTURES / "pe32_icons.dll").read_bytes()[:0x20])
    cases = [
        (tmp_path / "missing.dll", "not-found", errno.ENOENT, "No such file or directory"),
        (tmp_path, "not-regular-file", errno.EISDIR, "Is a directory"),
        (text, "not-a-windows-executable", 0, "not a Windows executable"),
        (cut, "truncated", 0, "truncated"),
    ]
    for path, kind, number, message in cases:
        with pytest.raises(orvanta.OrvantaError) as caught:
            orvanta.IconFile(path)
        assert (caught.value.kind, caught.value.errno) == (kind, number), path
        assert message in str(caught.value)
        assert str(path) in str(caught.value)
    with pytest.raises(ValueError):
        orvanta.IconFile(str(FIXTURES / "pe32_icons.dll") + "\0ignored")
    with pytest.raises(orvanta.OrvantaError) as caught:
        orvanta.IconFile(data=b"MZ")
    assert caught.value.kind == "truncated"

    icons = orvanta.IconFile(FIXTURES / "pe32_icons.dll")
    with pytest.raises(orvanta.OrvantaError) as caught:
        icons.ico_bytes(len(icons.groups))
    assert caught.value.kind == "no-such-group"
    none = orvanta.IconFile(FIXTURES / "pe32_noicons.dll")
    assert none.groups == []
    with pytest.raises(orvanta.OrvantaError) as caught:
        none.png_bytes(0)
    assert caught.value.kind == "no-icon-resources"


def test_one_file_shared_by_threads():
    icons = orvanta.IconFile(FIXTURES / "ne_icons.icl")
    expected = [icons.ico_bytes(g.index) for g in icons.groups]
    results, failures = [], []

    def work():
        try:
            for _ in range(20):
                results.append([icons.ico_bytes(g.index) for g in icons.groups] == expected)
        except Exception as error:  # noqa: BLE001 - reported below
            failures.append(error)

    threads = [threading.Thread(target=work) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures
    assert results == [True] * 80
