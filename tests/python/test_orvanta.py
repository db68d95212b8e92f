# SPDX-License-Identifier: MIT
"""The Python module orvanta, as installed, against orvanta-cli on every fixture.

Run by ctest (library_python) with the installed module first on PYTHONPATH,
ORVANTA_CLI naming the command line and ORVANTA_FIXTURES the fixtures.
"""

import errno
import json
import os
import pickle
import shutil
import subprocess
from pathlib import Path

import pytest

import orvanta

CLI = os.environ["ORVANTA_CLI"]
FIXTURES = Path(os.environ["ORVANTA_FIXTURES"])
MAKE_HOSTILE = os.environ["ORVANTA_MAKE_HOSTILE"]
FILES = sorted(p for p in FIXTURES.iterdir() if p.is_file() and p.suffix in {".dll", ".exe", ".icl", ".ico"})
KINDS = {
    "pe32_icons.dll": "pe32",
    "pe32plus_icons.exe": "pe32+",
    "ne_icons.icl": "ne",
    "ne_version.exe": "ne",
    "multi.ico": "ico",
}
# ImageMagick's own command, not a wrapper of the same name earlier on PATH.
MAGICK = shutil.which("convert-im6.q16") or shutil.which("convert")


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
    with pytest.raises(TypeError):
        icons.png_bytes(0, size="32")


def magick_rgba(png):
    """The RGBA pixels of a PNG file as ImageMagick reads them."""
    return subprocess.run([MAGICK, str(png), "-depth", "8", "rgba:-"], capture_output=True, check=True).stdout


def pixel(rgba, side, x, y):
    at = (y * side + x) * 4
    return tuple(rgba[at:at + 4])


# pe32_nonsquare.dll (windres, from icotool's .ico files of ImageMagick's
# pictures): group 0 a 20 x 32 DIB, red with a blue bar at x 5-14, y 5-26;
# group 1 a 48 x 30 PNG, green with a yellow block at x 20-27, y 10-19.
NONSQUARE = [
    (0, "tall20x32.png", (20, 32), (255, 0, 0, 255), (0, 0, 255, 255)),
    (1, "wide48x30.png", (48, 30), (0, 160, 0, 255), (255, 255, 0, 255)),
]


@pytest.mark.parametrize("index, source, shape, edge, middle", NONSQUARE, ids=["dib", "png"])
def test_pictures_keep_their_shape(index, source, shape, edge, middle):
    icons = orvanta.IconFile(FIXTURES / "pe32_nonsquare.dll")
    drawn = FIXTURES / "src" / source
    # At size None: the stored image at its own size, pixel for pixel.
    assert png_size(icons.png_bytes(index)) == shape
    width, height, pixels = icons.rgba(index)
    assert (width, height) == shape
    assert pixels == magick_rgba(drawn)
    if index == 1:
        assert icons.png_bytes(index) == drawn.read_bytes(), "a stored PNG comes back as stored"
    # At size N: N x N, the picture scaled to fit and centred on transparency.
    w, h = shape
    for side in (16, 64, 256):
        assert png_size(icons.png_bytes(index, side)) == (side, side)
        width, height, pixels = icons.rgba(index, side)
        assert (width, height) == (side, side)
        fit_w, fit_h = (side * w // h, side) if w < h else (side, side * h // w)
        left, top = (side - fit_w) // 2, (side - fit_h) // 2
        assert left + top > 0
        margins = [(left - 1, side // 2), (side // 2, top - 1), (left + fit_w, side // 2), (side // 2, top + fit_h)]
        for x, y in margins:
            if 0 <= x < side and 0 <= y < side:
                assert pixel(pixels, side, x, y)[3] == 0, (side, x, y)
        corner = (left + 1, top + 1)
        assert pixel(pixels, side, *corner) == edge, side
        assert pixel(pixels, side, side // 2, side // 2) == middle, side


def test_file_errors_are_os_errors(tmp_path):
    plain = tmp_path / "plain.dll"
    plain.write_bytes((FIXTURES / "pe32_icons.dll").read_bytes())
    cases = [
        (tmp_path / "missing.dll", FileNotFoundError, errno.ENOENT),
        (tmp_path, IsADirectoryError, errno.EISDIR),
        (plain / "inside.dll", NotADirectoryError, errno.ENOTDIR),
    ]
    for path, oserror, number in cases:
        with pytest.raises(oserror) as caught:
            orvanta.IconFile(path)
        error = caught.value
        assert isinstance(error, orvanta.OrvantaError), path
        assert (error.errno, error.filename, error.path) == (number, str(path), str(path))
        assert str(path) in str(error) and os.strerror(number) in str(error)
        # Raised again after a round trip, it is the same kind of error.
        again = pickle.loads(pickle.dumps(error))
        assert type(again) is type(error) and again.errno == number
    # A file the system refuses: rights do not stop root, so the open is
    # tried by nobody then.
    shut = tmp_path / "shut.dll"
    shut.write_bytes(b"MZ")
    shut.chmod(0o600)
    tmp_path.chmod(0o755)
    script = ("import errno, orvanta, sys\n"
              "try:\n    orvanta.IconFile(sys.argv[1])\n"
              "except PermissionError as error:\n"
              "    assert isinstance(error, orvanta.OrvantaError) and error.errno == errno.EACCES\n"
              "    assert error.filename == sys.argv[1] and error.kind == 'permission'\n"
              "else:\n    raise SystemExit('opened')\n")
    prefix = []
    if os.geteuid() == 0:
        assert os.path.exists("/usr/bin/setpriv"), "root needs setpriv to try as nobody"
        prefix = ["/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
    run = subprocess.run([*prefix, "/usr/bin/python3", "-c", script, str(shut)], capture_output=True, text=True,
                         env=dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(orvanta.__file__))))
    assert run.returncode == 0, run.stderr
    # What the file holds is not the system's business: no OSError then.
    text = tmp_path / "readme.exe"
    text.write_text("plain text\n")
    with pytest.raises(orvanta.OrvantaError) as caught:
        orvanta.IconFile(text)
    assert not isinstance(caught.value, OSError)


def test_wrong_types_and_indices():
    icons = orvanta.IconFile(FIXTURES / "pe32_icons.dll")
    count = len(icons.groups)
    for index in ("0", 1.0, None, b"0"):
        with pytest.raises(TypeError):
            icons.ico_bytes(index)
    for data in (5, "MZ", 1.5, [0x4D, 0x5A]):
        with pytest.raises(TypeError):
            orvanta.IconFile(data=data)
    with pytest.raises(TypeError):
        orvanta.IconFile(5)
    for index in (count, -1, 2**40):
        with pytest.raises(IndexError) as caught:
            icons.png_bytes(index)
        assert isinstance(caught.value, orvanta.OrvantaError)
        assert caught.value.kind == "no-such-group"
    # Any bytes-like object is data, read as the same bytes.
    raw = (FIXTURES / "pe32_icons.dll").read_bytes()
    for data in (bytearray(raw), memoryview(raw)):
        assert orvanta.IconFile(data=data).groups == icons.groups
    assert icons.ico_bytes(True) == icons.ico_bytes(1)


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
    with pytest.raises(IndexError) as caught:
        icons.ico_bytes(len(icons.groups))
    assert caught.value.kind == "no-such-group"
    none = orvanta.IconFile(FIXTURES / "pe32_noicons.dll")
    assert none.groups == []
    with pytest.raises(orvanta.OrvantaError) as caught:
        none.png_bytes(0)
    assert caught.value.kind == "no-icon-resources"


def icotool_hotspots(path):
    # icotool's own reading of a .cur file: (width, hotspot x, hotspot y) per image.
    run = subprocess.run(["icotool", "-l", str(path)], capture_output=True, check=True, text=True)
    found = []
    for line in run.stdout.splitlines():
        fields = dict(f.lstrip("-").split("=") for f in line.split() if "=" in f)
        found.append((int(fields["width"]), int(fields["hotspot-x"]), int(fields["hotspot-y"])))
    return found


@pytest.mark.parametrize("data", [False, True], ids=["path", "memory"])
def test_cursors_of_an_executable_and_of_cur_and_ani_files(data, tmp_path):
    def opened(path):
        return orvanta.IconFile(data=path.read_bytes()) if data else orvanta.IconFile(path)

    dll = FIXTURES / "pe32_cursors.dll"
    sources = [FIXTURES / "src" / "point.cur", FIXTURES / "src" / "busy.cur"]  # what windres built it from
    cursors = opened(dll).cursors
    listed = cli_json("list", "--cursors", "--json", str(dll))
    assert [(c.index, c.name, c.resource_id) for c in cursors] == [
        (g["index"], g.get("name"), g.get("id")) for g in listed
    ]
    for group, source in zip(cursors, sources):
        assert [(i.width, i.hotspot_x, i.hotspot_y) for i in group.images] == icotool_hotspots(source)
        assert [(i.width, i.height, i.bit_count, i.byte_size, i.is_png) for i in group.images] == [
            (i["width"], i["height"], i["bits"], i["bytes"], i["format"] == "PNG") for i in listed[group.index]["images"]
        ]
        # The group's .cur file is the one windres was given, byte for byte.
        assert opened(dll).cur_bytes(group.index) == source.read_bytes()
    with pytest.raises(IndexError):
        opened(dll).cur_bytes(len(cursors))

    cur = opened(sources[1])
    assert cur.kind == "cur"
    assert cur.groups == []
    assert [(i.width, i.hotspot_x, i.hotspot_y) for i in cur.cursors[0].images] == icotool_hotspots(sources[1])
    assert cur.cur_bytes(0) == sources[1].read_bytes()
    xcursor = cur.xcursor_bytes(0)
    assert xcursor[:4] == b"Xcur"
    assert int.from_bytes(xcursor[12:16], "little") == 2  # one picture for each of its two sizes

    # An .ani (one frame, point.cur, two steps): one group, the frame its first step shows.
    def chunk(tag, body):
        return tag + len(body).to_bytes(4, "little") + body + b"\0" * (len(body) % 2)

    frame = sources[0].read_bytes()
    header = b"".join(v.to_bytes(4, "little") for v in (36, 1, 2, 0, 0, 0, 0, 6, 3))
    sequence = chunk(b"seq ", bytes(8))  # frame 0 twice
    body = b"ACON" + chunk(b"anih", header) + sequence + chunk(b"LIST", b"fram" + chunk(b"icon", frame))
    ani = tmp_path / "walk.ani"
    ani.write_bytes(b"RIFF" + len(body).to_bytes(4, "little") + body)
    walk = opened(ani)
    assert walk.kind == "ani"
    assert [(i.width, i.hotspot_x, i.hotspot_y) for i in walk.cursors[0].images] == icotool_hotspots(sources[0])
    assert walk.cur_bytes(0) == frame
    xcursor = walk.xcursor_bytes(0)
    # Two sizes, two steps each, each step 100 ms (6/60 s): the delay ends each image's header.
    assert int.from_bytes(xcursor[12:16], "little") == 4
    first = int.from_bytes(xcursor[16 + 8 : 16 + 12], "little")
    assert int.from_bytes(xcursor[first + 32 : first + 36], "little") == 100


@pytest.fixture(scope="module")
def hostile(tmp_path_factory):
    # The hostile files of tests/support/HostileFiles.h, as the C++ tests and the benchmark see them.
    folder = tmp_path_factory.mktemp("hostile")
    subprocess.run([MAKE_HOSTILE, str(folder)], check=True, capture_output=True)
    return folder


@pytest.mark.parametrize(
    "name, listing",
    [
        ("shared-group-absent-ids", "groups"),
        ("deep-shared-languages", "groups"),
        ("overlapping-long-names", "groups"),
        ("ne-shared-entries", "groups"),
        ("cursor-groups-shared", "cursors"),
        ("cursor-groups-absent-ids", "cursors"),
        ("cursor-overlapping-long-names", "cursors"),
    ],
)
def test_a_listing_past_what_the_file_holds_raises_budget_exhausted(hostile, name, listing):
    # Thousands of groups of 512 images (or of names 65535 units long) in a
    # few hundred KiB: the listing stops where the command line's stops.
    path = hostile / f"hostile_{name}"
    icons = orvanta.IconFile(path)
    for _ in range(2):  # and again at once: what the file holds past the stop is not read
        with pytest.raises(orvanta.BudgetExhaustedError) as caught:
            getattr(icons, listing)
        assert isinstance(caught.value, orvanta.OrvantaError)
        assert (caught.value.kind, caught.value.code, caught.value.path) == ("budget-exhausted", 11, str(path))
        assert "far more than its size holds" in str(caught.value)
    assert type(pickle.loads(pickle.dumps(caught.value))) is orvanta.BudgetExhaustedError
    with pytest.raises(orvanta.BudgetExhaustedError):
        getattr(orvanta.IconFile(data=path.read_bytes()), listing)


def test_pictures_past_what_the_file_holds_raise_budget_exhausted(hostile):
    # 16384 groups naming one 32 x 32 image: a picture of each is far more
    # than 136 KiB holds. A picture made before is made again; another handle
    # has a budget of its own.
    path = hostile / "hostile_many-groups-one-image"
    icons = orvanta.IconFile(path)
    count = icons._group_count()
    made = []
    with pytest.raises(orvanta.BudgetExhaustedError):
        for index in range(count):
            made.append(icons.png_bytes(index, 48))
    assert 0 < len(made) < count
    assert icons.png_bytes(0, 48) == made[0]
    assert orvanta.IconFile(path).png_bytes(len(made), 48) == made[0]


def test_a_kept_listing_is_each_callers_own():
    # The file keeps its listing; what a caller does with the list it got
    # changes nothing another caller gets.
    icons = orvanta.IconFile(FIXTURES / "pe32_cursors.dll")
    expected = orvanta.IconFile(FIXTURES / "pe32_cursors.dll").cursors
    assert len(expected) == 2
    for listing in ("cursors", "groups"):
        got = getattr(icons, listing)
        got.clear()
    assert icons.cursors == expected
    assert icons.groups == orvanta.IconFile(FIXTURES / "pe32_cursors.dll").groups
