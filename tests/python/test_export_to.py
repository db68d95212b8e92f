# SPDX-License-Identifier: MIT
"""orvanta-cli export --to, run as a process: one icon to exactly one path.

The bytes are checked against the installed module (the same rule of the
library) and against export into a folder; the folder written into is
checked to hold that one file and nothing else afterwards.
"""

import os
import subprocess
from pathlib import Path

import pytest

import orvanta

CLI = os.environ["ORVANTA_CLI"]
FIXTURES = Path(os.environ["ORVANTA_FIXTURES"])
DLL = FIXTURES / "pe32_icons.dll"  # groups MAIN, ZAPP, 3, 7, 100


def cli(*args):
    return subprocess.run([CLI, "export", *map(str, args)], capture_output=True)


def only_file(folder):
    names = sorted(os.listdir(folder))
    assert len(names) == 1, names
    return folder / names[0]


def png_size(png):
    return int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big")


ICONS = orvanta.IconFile(DLL)
# (arguments naming the icon, its index)
CHOICES = [
    ([DLL], 0),
    ([f"{DLL},2"], 2),
    ([f"{DLL},-7"], 3),
    ([DLL, "--index", "4"], 4),
    ([DLL, "--id", "100"], 4),
    ([DLL, "--name", "zapp"], 1),
]
FORMATS = [
    ("icon.ico", [], lambda index: ICONS.ico_bytes(index)),
    ("icon.PNG", [], lambda index: ICONS.png_bytes(index)),
    ("icon.png", ["--size", "48"], lambda index: ICONS.png_bytes(index, 48)),
    ("picture", ["--format", "png", "--size", "20"], lambda index: ICONS.png_bytes(index, 20)),
    ("icon.bmp", [], None),
]


@pytest.mark.parametrize("choice, index", CHOICES, ids=[str(i) for i in range(len(CHOICES))])
@pytest.mark.parametrize("name, options, expected", FORMATS, ids=[f[0] + "".join(f[1]) for f in FORMATS])
def test_one_icon_to_exactly_the_path(tmp_path, choice, index, name, options, expected):
    out = tmp_path / "out"
    out.mkdir()
    target = out / name
    run = cli(*choice, "--to", target, *options)
    assert run.returncode == 0, run.stderr
    assert run.stdout.decode() == f"{target}\n"
    assert only_file(out) == target
    if expected is None:
        # .bmp: the bitmap export writes into a folder for the same icon.
        folder = tmp_path / "folder"
        folder.mkdir()
        subprocess.run([CLI, "export", "-f", "bmp", "-o", folder, "-i", str(index), DLL], check=True,
                       capture_output=True)
        assert target.read_bytes() == only_file(folder).read_bytes()
    else:
        assert target.read_bytes() == expected(index)


def test_pictures_keep_their_shape(tmp_path):
    dll = FIXTURES / "pe32_nonsquare.dll"
    icons = orvanta.IconFile(dll)
    for index, shape in ((0, (20, 32)), (1, (48, 30))):
        target = tmp_path / f"{index}.png"
        assert cli(f"{dll},{index}", "--to", target).returncode == 0
        assert png_size(target.read_bytes()) == shape
        assert cli(f"{dll},{index}", "--to", target, "--size", "64").returncode == 0
        assert png_size(target.read_bytes()) == (64, 64)
        assert target.read_bytes() == icons.png_bytes(index, 64)
    # Into a folder at a size, the same pictures.
    folder = tmp_path / "folder"
    folder.mkdir()
    subprocess.run([CLI, "export", "-f", "png", "-s", "64", "-o", folder, "--all", dll], check=True, capture_output=True)
    for index in (0, 1):
        assert (folder / f"pe32_nonsquare{index}-64x64-32.png").read_bytes() == icons.png_bytes(index, 64)


def test_standard_output(tmp_path):
    run = subprocess.run([CLI, "export", DLL, "--to", "-", "--format", "png", "--size", "32"], capture_output=True,
                         cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    assert run.stdout == ICONS.png_bytes(0, 32)
    run = subprocess.run([CLI, "export", f"{DLL},-3", "--to", "-", "-f", "ico-original"], capture_output=True,
                         cwd=tmp_path)
    assert run.stdout == ICONS.ico_bytes(2)
    assert os.listdir(tmp_path) == []


def test_refusals_write_nothing(tmp_path):
    old = tmp_path / "kept.png"
    old.write_bytes(b"earlier")
    usage = [
        [DLL, "--to", "-"],  # standard output needs a format
        [DLL, "--to", tmp_path / "icon.gif"],  # no format from that name
        [DLL, "--to", tmp_path / "a.png", "--all"],
        [DLL, "--to", tmp_path / "a.png", "-i", "1", "-i", "2"],
        [DLL, "--to", tmp_path / "a.png", "--out", tmp_path],
        [DLL, DLL, "--to", tmp_path / "a.png"],
        [DLL, "--to", tmp_path / "a.ico", "--size", "32"],
        [DLL, "--to", tmp_path / "a.png", "--size", "all"],
        [DLL, "--to", DLL, "--format", "ico-original"],  # the input itself
    ]
    before = DLL.read_bytes()
    for args in usage:
        run = cli(*args)
        assert run.returncode == 2, (args, run.stderr)
        assert run.stderr, args
    assert DLL.read_bytes() == before
    failures = [
        [DLL, "--index", "5", "--to", old],  # no such icon: the old file stays
        [DLL, "--id", "9", "--to", old],
        [tmp_path / "missing.dll", "--to", old],
        [DLL, "--to", tmp_path / "no" / "such" / "folder.png"],
    ]
    for args in failures:
        run = cli(*args)
        assert run.returncode == 1, (args, run.stderr)
        assert run.stdout == b"", args
    assert old.read_bytes() == b"earlier"
    assert sorted(os.listdir(tmp_path)) == ["kept.png"]
    # A file in the way is replaced whole.
    assert cli(DLL, "--to", old).returncode == 0
    assert old.read_bytes() == ICONS.png_bytes(0)
    assert sorted(os.listdir(tmp_path)) == ["kept.png"]
