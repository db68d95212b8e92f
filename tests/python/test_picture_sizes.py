# SPDX-License-Identifier: MIT
"""The picture of an icon at a size, as every program hands it out.

On Wine's own programs that store a 256-pixel icon, the pictures at 128, 64
and 24 from ``export --to``, ``export --size``, the thumbnailer and the
module are the same pixels, and they are a reduction of a larger stored
image: nearer to Pillow's Lanczos reduction of the 256-pixel image (Pillow
resamples RGBA in premultiplied alpha) than to an enlargement of the stored
image just below the size. Every PNG written holds only the picture's chunks
and stays N x N once ImageMagick flattens it.
"""

import io
import math
import os
import shutil
import subprocess
from pathlib import Path

import pytest
from PIL import Image, ImageChops, ImageStat

import orvanta

CLI = os.environ["ORVANTA_CLI"]
THUMBNAILER = Path(os.environ.get("ORVANTA_PREFIX", "")) / "bin" / "orvanta-thumbnailer"
MAGICK = shutil.which("convert-im6.q16") or shutil.which("convert")
WINE = Path("/usr/lib/x86_64-linux-gnu/wine/x86_64-windows")
SIZES = (128, 64, 24)
PICTURE_CHUNKS = {b"IHDR", b"PLTE", b"tRNS", b"IDAT", b"IEND"}


def wine_programs():
    """Wine's programs whose first icon stores a 256 x 256 image."""
    found = []
    for path in sorted(WINE.glob("*.exe")):
        try:
            icons = orvanta.IconFile(path)
        except orvanta.OrvantaError:
            continue
        if icons.groups and any((i.width, i.height) == (256, 256) for i in icons.groups[0].images):
            found.append(path)
    return found


PROGRAMS = wine_programs()


def test_wine_has_programs_with_large_icons():
    # libwine is installed by setup.sh: no program to measure is a broken machine.
    assert len(PROGRAMS) >= 3, PROGRAMS
    assert WINE / "cmd.exe" in PROGRAMS


def chunk_types(png):
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    types, at = [], 8
    while at + 12 <= len(png):
        length = int.from_bytes(png[at:at + 4], "big")
        types.append(png[at + 4:at + 8])
        at += 12 + length
    assert at == len(png), "bytes after the chunks"
    return types


def check_written_png(png, side=None):
    """Only the picture's chunks, and the same size after convert -flatten."""
    types = chunk_types(png)
    assert set(types) <= PICTURE_CHUNKS, types
    assert types[0] == b"IHDR" and types[-1] == b"IEND"
    width, height = int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big")
    if side is not None:
        assert (width, height) == (side, side)
    flat = subprocess.run([MAGICK, "png:-", "-flatten", "-format", "%w %h %X %Y", "info:-"], input=png,
                          capture_output=True, check=True).stdout.decode().split()
    assert flat == [str(width), str(height), "+0", "+0"], flat


def rgba(png):
    image = Image.open(io.BytesIO(png))
    image.load()
    return image.convert("RGBA")


def distance(a, b):
    """Mean absolute difference of the premultiplied channels, 0 to 255."""
    assert a.size == b.size
    diff = ImageChops.difference(a.convert("RGBa"), b.convert("RGBa"))
    return sum(ImageStat.Stat(diff).mean) / 4


def stored_images(icons):
    """Group 0's stored images by side, as Pillow reads them from the .ico as stored."""
    ico = Image.open(io.BytesIO(icons.ico_bytes(0))).ico
    deepest = {}
    for entry in ico.entry:
        (w, h), bits = entry["dim"], entry["color_depth"]
        if w == h and bits > deepest.get(w, -1):
            deepest[w] = bits
    return {w: ico.getimage((w, w), bits).convert("RGBA") for w, bits in deepest.items()}


def pictures(program, side, tmp_path):
    """The picture at side from each program, as PNG bytes."""
    to = tmp_path / f"to{side}.png"
    run = subprocess.run([CLI, "export", program, "--to", to, "--size", str(side)], capture_output=True)
    assert run.returncode == 0, run.stderr
    folder = tmp_path / f"folder{side}"
    folder.mkdir()
    run = subprocess.run([CLI, "export", "-f", "png", "-s", str(side), "-i", "0", "-o", folder, program],
                         capture_output=True)
    assert run.returncode == 0, run.stderr
    [made] = list(folder.iterdir())
    thumb = tmp_path / f"thumb{side}.png"
    run = subprocess.run([THUMBNAILER, "-s", str(side), program, thumb], capture_output=True)
    assert run.returncode == 0, run.stderr
    return {
        "export --to": to.read_bytes(),
        "export --size": made.read_bytes(),
        "thumbnailer": thumb.read_bytes(),
        "python": orvanta.IconFile(program).png_bytes(0, side),
    }


@pytest.mark.parametrize("program", PROGRAMS, ids=[p.name for p in PROGRAMS])
def test_every_program_gives_one_reduced_picture(program, tmp_path):
    icons = orvanta.IconFile(program)
    stored = stored_images(icons)
    assert 256 in stored
    for side in SIZES:
        made = pictures(program, side, tmp_path)
        for png in made.values():
            check_written_png(png, side)
        pixels = {name: rgba(png).tobytes() for name, png in made.items()}
        assert len(set(pixels.values())) == 1, f"{program.name} at {side}: the programs disagree"
        ours = rgba(made["python"])
        # Against a high-quality reduction of the largest image, the picture
        # is nearer than an enlargement of the stored image below the size.
        reference = stored[256].resize((side, side), Image.LANCZOS)
        smaller = [s for s in stored if s < side]
        if smaller:
            enlarged = stored[max(smaller)].resize((side, side), Image.BICUBIC)
            near, far = distance(ours, reference), distance(enlarged, reference)
            assert near < far, f"{program.name} at {side}: {near:.2f} against {far:.2f} for an enlargement"
        if side in stored:
            # A stored image of the size is the picture itself.
            assert distance(ours, stored[side]) == 0
        else:
            # The smallest larger image reduced: each pixel the average of
            # the area it covers (Pillow's box filter over the image first
            # enlarged to a multiple of both sides, so that no pixel is split),
            # and as near to Pillow's Lanczos reduction of it as such an
            # average is (an enlargement is tens of units away).
            source = stored[min(s for s in stored if s > side)]
            common = math.lcm(source.width, side)
            area = source.resize((common, common), Image.NEAREST).resize((side, side), Image.BOX)
            assert distance(ours, area) < 1, f"{program.name} at {side}: {distance(ours, area):.2f}"
            within = distance(ours, source.resize((side, side), Image.LANCZOS))
            assert within < 6, f"{program.name} at {side}: {within:.2f}"


@pytest.mark.parametrize("program", PROGRAMS[:3], ids=[p.name for p in PROGRAMS[:3]])
def test_every_png_written_holds_only_the_picture(program, tmp_path):
    # At the stored image's own size: a stored PNG handed on without its other chunks.
    whole = tmp_path / "whole.png"
    assert subprocess.run([CLI, "export", program, "--to", whole], capture_output=True).returncode == 0
    check_written_png(whole.read_bytes())
    check_written_png(orvanta.IconFile(program).png_bytes(0))
    thumb = tmp_path / "thumb.png"
    assert subprocess.run([THUMBNAILER, "-s", "256", program, thumb], capture_output=True).returncode == 0
    check_written_png(thumb.read_bytes(), 256)
    # Every image of every icon at its own size.
    folder = tmp_path / "all"
    folder.mkdir()
    run = subprocess.run([CLI, "export", "-f", "png", "-s", "all", "--all", "-o", folder, program], capture_output=True)
    assert run.returncode == 0, run.stderr
    written = list(folder.iterdir())
    assert written
    for png in written:
        check_written_png(png.read_bytes())
    # The stored PNG keeps its own chunks in the .ico as stored; the PNG
    # written of it is those of its chunks that make the picture, as stored.
    stored = stored_png(orvanta.IconFile(program).ico_bytes(0))
    kept = b"".join(c for c in chunks(stored) if c[4:8] in PICTURE_CHUNKS)
    assert whole.read_bytes() == stored[:8] + kept


def chunks(png):
    out, at = [], 8
    while at + 12 <= len(png):
        length = int.from_bytes(png[at:at + 4], "big")
        out.append(png[at:at + 12 + length])
        at += 12 + length
    return out


def stored_png(ico):
    """The 256 x 256 PNG image of an .ico file, as stored."""
    for k in range(int.from_bytes(ico[4:6], "little")):
        entry = ico[6 + 16 * k:22 + 16 * k]
        length = int.from_bytes(entry[8:12], "little")
        offset = int.from_bytes(entry[12:16], "little")
        image = ico[offset:offset + length]
        if entry[0] == 0 and image[:8] == b"\x89PNG\r\n\x1a\n":
            return image
    raise AssertionError("no stored 256 x 256 PNG")


def test_private_chunks_of_a_stored_png_are_left_out(tmp_path):
    # Wine's cmd.exe stores its 256-pixel PNG with a background colour and a
    # canvas (a private chunk ImageMagick reads as the page).
    program = WINE / "cmd.exe"
    stored = stored_png(orvanta.IconFile(program).ico_bytes(0))
    assert {b"bKGD", b"caNv"} <= set(chunk_types(stored)), chunk_types(stored)
    whole = tmp_path / "cmd.png"
    assert subprocess.run([CLI, "export", program, "--to", whole], capture_output=True).returncode == 0
    check_written_png(whole.read_bytes(), 256)
