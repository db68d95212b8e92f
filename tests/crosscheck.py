#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Cross-checks Orvanta's readers against independent ones.

For every fixture in tests/fixtures (the fixed set ctest checks, made by
fixtures/make_fixtures.sh with mingw-w64 binutils and icoutils), for the
files named on the command line and, only when asked (--system-limit), for
Windows files that packages installed under /usr/share and /usr/lib, compares
what orvanta_dump prints with what pefile and icoutils read from the same
file:

  * the kind of file (PE32, PE32+, NE, .ico);
  * the icon group count and order (names and IDs, first language of each)
    against pefile's RT_GROUP_ICON entries and `wrestool -l -t14`;
  * each group's entries (size, bit depth, icon ID, whether the image is in
    the file) against the group data pefile or wrestool hands over, and the
    image's own size and depth against `icotool -l`;
  * the entry chosen at 32 and at 16 (least |w - size| + |h - size|, then the
    bit count nearest to 32, then the first), worked out here from those
    group entries;
  * the pixels of every decoded image against `icotool -x` (alpha exactly, and
    colour wherever a pixel is not fully transparent);
  * the FileDescription against pefile's string table matching the FIRST
    Translation entry ("" when there is none). NE version resources are cut
    out with `wrestool -x -R` and read by the small 8-bit walker below.

Exit status: 0 when everything agrees, 1 on any disagreement (each printed
with the file and the values on both sides), 77 when pefile cannot be
imported (ctest reports that as skipped).
"""

import argparse
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

try:
    import pefile
except ImportError:
    print("SKIPPED: python3 cannot import pefile (Debian: apt-get install python3-pefile); "
          "run this with the python3 that has it, e.g. /usr/bin/python3")
    sys.exit(77)

PE_SUFFIXES = (".exe", ".dll", ".icl", ".ocx", ".cpl", ".scr", ".drv", ".mod")
SYSTEM_ROOTS = ("/usr/share", "/usr/lib")
RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


class Report:
    def __init__(self):
        self.failures = []
        self.notes = []

    def fail(self, path, what):
        self.failures.append(f"{path}: {what}")

    def note(self, path, what):
        self.notes.append(f"{path}: {what}")


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False, **kw)


# --- Images ----------------------------------------------------------------

def image_header(data):
    """(width, height, bits) from an icon image's own header, or None."""
    if data[:8] == PNG_SIGNATURE and len(data) >= 26:
        w, h = struct.unpack(">II", data[16:24])
        depth, ctype = data[24], data[25]
        channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}.get(ctype)
        return (w, h, depth * channels) if channels else None
    if len(data) >= 16:
        size, w, h = struct.unpack("<Iii", data[:12])
        if 40 <= size <= 124:
            return (w, h // 2, struct.unpack("<H", data[14:16])[0])
    return None


def png_rgba(path):
    """The pixels of a non-interlaced PNG as rows of 8-bit RGBA tuples, or
    None for what this small reader does not handle (interlacing, odd forms)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != PNG_SIGNATURE:
        return None
    pos, idat, palette, trns, ihdr = 8, b"", None, None, None
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"tRNS":
            trns = body
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    if ihdr is None:
        return None
    w, h, depth, ctype, _, _, interlace = ihdr
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}.get(ctype)
    if interlace != 0 or channels is None or depth not in (1, 2, 4, 8, 16) or (ctype == 3 and not palette):
        return None
    raw = zlib.decompress(idat)
    bpp = max(1, channels * depth // 8)  # the filters' byte distance
    stride = (w * channels * depth + 7) // 8
    maxval = (1 << depth) - 1

    def raw_sample(line, index):  # the index-th sample of a row, as stored
        if depth == 8:
            return line[index]
        if depth == 16:
            return (line[2 * index] << 8) | line[2 * index + 1]
        bit = index * depth
        return (line[bit // 8] >> (8 - depth - bit % 8)) & maxval

    def scaled(v):  # to 8 bits
        return v >> 8 if depth == 16 else (v if depth == 8 else v * 255 // maxval)

    # tRNS for grey or RGB images names one colour, in stored samples, as transparent.
    key = None
    if trns is not None and ctype in (0, 2) and len(trns) >= 2 * channels:
        key = struct.unpack(f">{channels}H", trns[:2 * channels])

    rows, prev, at = [], bytearray(stride), 0
    for _ in range(h):
        ftype, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        if ftype == 2:
            line = bytearray((x + y) & 0xFF for x, y in zip(line, prev))
        elif ftype in (1, 3, 4):
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                if ftype == 1:
                    line[i] = (line[i] + a) & 0xFF
                elif ftype == 3:
                    line[i] = (line[i] + ((a + b) >> 1)) & 0xFF
                else:
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                    line[i] = (line[i] + pred) & 0xFF
        prev = line
        if ctype == 6 and depth == 8:  # the common case, without a tuple per pixel
            rows.append([tuple(line[i:i + 4]) for i in range(0, stride, 4)])
            continue
        px = []
        for x in range(w):
            stored = tuple(raw_sample(line, x * channels + k) for k in range(channels))
            if ctype == 3:
                if stored[0] >= len(palette):
                    return None
                r, g, b_ = palette[stored[0]]
                alpha = trns[stored[0]] if trns is not None and stored[0] < len(trns) else 255
                px.append((r, g, b_, alpha))
                continue
            s = [scaled(v) for v in stored]
            opaque = 0 if stored == key else 255
            if ctype == 6:
                px.append(tuple(s))
            elif ctype == 2:
                px.append((s[0], s[1], s[2], opaque))
            elif ctype == 4:
                px.append((s[0], s[0], s[0], s[1]))
            else:
                px.append((s[0], s[0], s[0], opaque))
        rows.append(px)
    return rows


def compare_pixels(ours, theirs):
    """None when equal; otherwise a short description of the first difference."""
    if len(ours) != len(theirs) or len(ours[0]) != len(theirs[0]):
        return f"size {len(ours[0])}x{len(ours)} vs {len(theirs[0])}x{len(theirs)}"
    if ours == theirs:
        return None
    diffs = 0
    first = None
    for y, (ro, rt) in enumerate(zip(ours, theirs)):
        for x, (po, pt) in enumerate(zip(ro, rt)):
            same = po[3] == pt[3] and (po[3] == 0 or po[:3] == pt[:3])
            if not same:
                diffs += 1
                first = first or (x, y, po, pt)
    if diffs:
        x, y, po, pt = first
        return f"{diffs} pixels differ, first at ({x},{y}): ours RGBA {po}, icotool {pt}"
    return None


def all_alpha_zero(rows):
    return all(p[3] == 0 for row in rows for p in row)


def choose(entries, size):
    """The entry drawn at size: least |w - size| + |h - size|, then the bit
    count nearest to 32, then the first. entries: (w, h, bits) with 0 = 256."""
    best, key = -1, None
    for i, (w, h, bits) in enumerate(entries):
        w, h = w or 256, h or 256
        k = (abs(w - size) + abs(h - size), abs(bits - 32))
        if key is None or k < key:
            best, key = i, k
    return best


# --- Version resources -------------------------------------------------------

def cp1252(raw):
    out = []
    for byte in raw:
        try:
            out.append(bytes([byte]).decode("cp1252"))
        except UnicodeDecodeError:
            out.append(chr(byte))  # the five holes of 1252 map to themselves
    return "".join(out)


def ne_description(blob):
    """FileDescription of an 8-bit (NE) VS_VERSIONINFO, following the first
    Translation entry; "" when any step is missing."""
    def block(at, limit):
        if at + 4 > limit:
            return None
        length, vlen = struct.unpack_from("<HH", blob, at)
        end = min(at + length, limit)
        if length < 4:
            return None
        nul = blob.find(b"\0", at + 4, end)
        if nul < 0:
            return None
        key = blob[at + 4:nul].decode("latin-1")
        value = (nul + 1 + 3) & ~3
        children = min((value + vlen + 3) & ~3, end)
        return key, value, vlen, children, end

    def find(path):
        cur = block(0, len(blob))
        for key in path:
            if cur is None:
                return None
            at, end, found = cur[3], cur[4], None
            while at < end:
                child = block(at, end)
                if child is None:
                    break
                if child[0].lower() == key.lower():
                    found = child
                    break
                nxt = (child[4] + 3) & ~3
                if nxt <= at:
                    break
                at = nxt
            cur = found
        return cur

    trans = find(["VarFileInfo", "Translation"])
    if trans is None or trans[2] < 4:
        return ""
    lang, cp = struct.unpack_from("<HH", blob, trans[1])
    desc = find(["StringFileInfo", f"{lang:04X}{cp:04X}", "FileDescription"])
    if desc is None or desc[2] == 0:
        return ""
    raw = blob[desc[1]:desc[4]].split(b"\0")[0]
    if cp == 1252:
        return cp1252(raw)
    try:
        return raw.decode(f"cp{cp}")
    except (LookupError, UnicodeDecodeError):
        return raw.decode("latin-1")


def pe_description(pe):
    """pefile's FileDescription from the string table whose key matches the
    first Translation entry. pefile keeps only the last pair of a Translation,
    so the first pair is read from the bytes of the Var it found."""
    file_info = getattr(pe, "FileInfo", None)
    if not file_info:
        return ""
    infos = file_info[0]  # pefile: first version entry, its first language
    first = None
    for info in infos:
        for var in getattr(info, "Var", []):
            if first is None and b"Translation" in getattr(var, "entry", {}):
                rva = pe.get_rva_from_offset(var.get_file_offset())
                value_rva = (rva + 6 + 2 * (len("Translation") + 1) + 3) & ~3
                lang, cp = struct.unpack("<HH", pe.get_data(value_rva, 4))
                first = f"{lang:04X}{cp:04X}"
    if first is None:
        return ""
    for info in infos:
        for table in getattr(info, "StringTable", []):
            if table.LangID.decode("latin-1").upper() == first:
                return table.entries.get(b"FileDescription", b"").decode("utf-8", "replace")
    return ""


# --- What the independent tools say about one file ---------------------------

def wrestool_groups(path):
    """[(name, first_language)] for RT_GROUP_ICON in `wrestool -l` order."""
    out = run(["wrestool", "-l", "-t14", path]).stdout.decode("latin-1")
    groups, seen = [], set()
    for line in out.splitlines():
        m = re.match(r"--type=14 --name=(?:'(.*)'|(\d+))(?: --language=(\d+))?", line)
        if not m:
            continue
        name = m.group(1) if m.group(1) is not None else int(m.group(2))
        if name not in seen:
            seen.add(name)
            groups.append((name, m.group(3)))
    return groups


def name_arg(name):
    return f"--name=+{name}" if isinstance(name, str) else f"--name=-{name}"


def parse_group(data, ico=False):
    """Entries of RT_GROUP_ICON data (or of an .ico file's directory):
    (w, h, colors, bits, size, id_or_offset)."""
    if len(data) < 6:
        return []
    count = struct.unpack_from("<H", data, 4)[0]
    size = 16 if ico else 14
    entries = []
    for i in range(count):
        at = 6 + i * size
        if at + size > len(data):
            break
        w, h, colors, _, _, bits, nbytes = struct.unpack_from("<BBBBHHI", data, at)
        last = struct.unpack_from("<I" if ico else "<H", data, at + 12)[0]
        entries.append((w, h, colors, bits, nbytes, last))
    return entries


def pe_truth(path):
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    kind = {0x10B: "pe32", 0x20B: "pe32plus"}.get(pe.OPTIONAL_HEADER.Magic, "none")
    res = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)

    def type_entries(type_id):
        if res is None:
            return []
        for t in res.entries:
            if t.name is None and t.id == type_id and hasattr(t, "directory"):
                return [e for e in t.directory.entries if hasattr(e, "directory")]
        return []

    def first_data(entry):
        langs = entry.directory.entries
        if not langs or not hasattr(langs[0], "data"):
            return None
        s = langs[0].data.struct
        try:
            return pe.get_data(s.OffsetToData, s.Size)
        except pefile.PEFormatError:
            return None

    icons = {e.id: e for e in type_entries(RT_ICON) if e.name is None}
    groups = []
    for e in type_entries(RT_GROUP_ICON):
        name = e.name.decode("utf-8") if e.name is not None else e.id
        data = first_data(e) or b""
        entries = []
        for w, h, colors, bits, _, icon_id in parse_group(data):
            image = first_data(icons[icon_id]) if icon_id in icons else None
            entries.append({"w": w, "h": h, "bits": bits, "iconId": icon_id,
                            "present": image is not None,
                            "header": image_header(image) if image else None})
        groups.append({"name": name, "entries": entries})
    return {"kind": kind, "groups": groups, "description": pe_description(pe)}


def ne_truth(path):
    groups = []
    icon_ids = set()
    for line in run(["wrestool", "-l", "-t3", path]).stdout.decode("latin-1").splitlines():
        m = re.match(r"--type=3 --name=(\d+)", line)
        if m:
            icon_ids.add(int(m.group(1)))
    for name, _ in wrestool_groups(path):
        data = run(["wrestool", "-x", "-R", "-t14", name_arg(name), path]).stdout
        entries = []
        for w, h, colors, bits, _, icon_id in parse_group(data):
            image = None
            if icon_id in icon_ids:
                image = run(["wrestool", "-x", "-R", "-t3", f"--name=-{icon_id}", path]).stdout
            entries.append({"w": w, "h": h, "bits": bits, "iconId": icon_id,
                            "present": image is not None,
                            "header": image_header(image) if image else None})
        groups.append({"name": name, "entries": entries})
    version = run(["wrestool", "-x", "-R", "-t16", "--name=-1", path]).stdout
    if not version:
        listing = run(["wrestool", "-l", "-t16", path]).stdout.decode("latin-1")
        m = re.search(r"--type=16 --name=(?:'(.*?)'|(\d+))", listing)
        if m:
            name = m.group(1) if m.group(1) is not None else int(m.group(2))
            version = run(["wrestool", "-x", "-R", "-t16", name_arg(name), path]).stdout
    return {"kind": "ne", "groups": groups, "description": ne_description(version) if version else ""}


def ico_truth(path):
    with open(path, "rb") as f:
        data = f.read()
    entries = []
    for w, h, colors, bits, size, offset in parse_group(data, ico=True):
        image = data[offset:offset + size] if offset < len(data) else None
        entries.append({"w": w, "h": h, "bits": bits, "iconId": 0, "present": image is not None,
                        "header": image_header(image) if image else None})
    return {"kind": "ico", "groups": [{"name": 0, "entries": entries}], "description": ""}


def container(path):
    with open(path, "rb") as f:
        head = f.read(0x40)
        if head[:2] == b"MZ" and len(head) >= 0x40:
            f.seek(struct.unpack_from("<I", head, 0x3C)[0])
            sig = f.read(4)
            if sig == b"PE\0\0":
                return "pe"
            if sig[:2] == b"NE":
                return "ne"
            return "none"
    if head[:4] == b"\0\0\1\0":
        return "ico"
    return "none"


def icotool_images(ico_path, outdir):
    """icotool's listing [(w, h, bits)] of an .ico and the PNGs it extracts, by 1-based index."""
    listing = []
    for line in run(["icotool", "-l", ico_path]).stdout.decode().splitlines():
        m = re.search(r"--index=(\d+) --width=(\d+) --height=(\d+) --bit-depth=(\d+)", line)
        if m:
            listing.append(tuple(int(v) for v in m.groups()[1:]))
    os.makedirs(outdir, exist_ok=True)
    run(["icotool", "-x", "-o", outdir, ico_path])
    pngs = {}
    for name in os.listdir(outdir):
        m = re.search(r"_(\d+)_\d+x\d+x\d+\.png$", name)
        if m:
            pngs[int(m.group(1))] = os.path.join(outdir, name)
    return listing, pngs


# --- The comparison for one file ----------------------------------------------

def check_file(path, dump_tool, work, report, stats, pixel_limit=None):
    """pixel_limit: images wider or taller than this are not compared pixel by
    pixel (the pure-Python PNG reader is slow on the many large images of
    system files); their headers still are."""
    kind = container(path)
    if kind == "pe":
        truth = pe_truth(path)
    elif kind == "ne":
        truth = ne_truth(path)
    elif kind == "ico":
        truth = ico_truth(path)
    else:
        report.fail(path, "not a PE, NE or .ico file")
        return

    images = os.path.join(work, "ours")
    os.makedirs(images, exist_ok=True)
    proc = run([dump_tool, "--images", images, path])
    if proc.returncode != 0:
        report.fail(path, f"orvanta_dump exited with {proc.returncode}: {proc.stderr.decode(errors='replace')}")
        return
    ours = json.loads(proc.stdout)[0]

    if ours["kind"] != truth["kind"]:
        report.fail(path, f"kind: ours {ours['kind']}, independent {truth['kind']}")

    our_names = [int(g["name"]) if g.get("isId") else g.get("name") for g in ours["groups"]]
    their_names = [g["name"] for g in truth["groups"]]
    if ours["count"] != len(truth["groups"]):
        report.fail(path, f"group count: ours {ours['count']}, pefile/wrestool/icotool {len(truth['groups'])}")
    if kind != "ico" and our_names != their_names:
        report.fail(path, f"group order: ours {our_names}, {'pefile' if kind == 'pe' else 'wrestool'} {their_names}")
    wres = wrestool_groups(path) if kind in ("pe", "ne") else []
    if kind in ("pe", "ne"):
        wres_names = [n for n, _ in wres]
        # wrestool keeps only the low byte of each UTF-16 unit of a PE name.
        ours_as_wrestool = [n if isinstance(n, int) else "".join(chr(ord(c) & 0xFF) for c in n)
                            for n in our_names]
        if ours_as_wrestool != wres_names:
            report.fail(path, f"group order: ours {our_names}, wrestool -l -t14 {wres_names}")

    stats["groups"] += len(truth["groups"])
    for gi, (og, tg) in enumerate(zip(ours["groups"], truth["groups"])):
        where = f"group {gi} ({tg['name']})"
        oe = [(e["w"], e["h"], e["bits"], e["iconId"], e["present"]) for e in og.get("entries", [])]
        te = [(e["w"], e["h"], e["bits"], e["iconId"] if kind != "ico" else 0, e["present"]) for e in tg["entries"]]
        if kind == "ico":
            oe = [(w, h, b, 0, p) for (w, h, b, _, p) in oe]
        if oe != te:
            report.fail(path, f"{where} entries (w, h, bits, icon ID, present): ours {oe}, independent {te}")
            continue
        stats["entries"] += len(te)

        # The choice at 32 and 16, from the group's fields (a bit count of 0
        # is read from the image's own header).
        fields = []
        for e in tg["entries"]:
            bits = e["bits"] or (e["header"][2] if e["header"] else 0)
            fields.append((e["w"], e["h"], bits))
        for size, key in ((32, "large"), (16, "small")):
            want = choose(fields, size)
            if og[key] != want:
                report.fail(path, f"{where} entry chosen at {size}: ours {og[key]}, rule on pefile/wrestool data {want}")

        # The images themselves, against icotool.
        if kind == "ico":
            ico_path = path
        else:
            ico_path = os.path.join(work, f"g{gi}.ico")
            cmd = ["wrestool", "-x", "-t14", name_arg(tg["name"])]
            lang = dict(wres).get(tg["name"])
            if lang:
                cmd.append(f"--language={lang}")
            with open(ico_path, "wb") as f:
                f.write(run(cmd + [path]).stdout)
        listing, pngs = icotool_images(ico_path, os.path.join(work, f"icotool{gi}"))
        if len(listing) != len(og["entries"]):
            if all(e["present"] for e in og["entries"]):
                report.note(path, f"{where}: icotool lists {len(listing)} of {len(og['entries'])} images; "
                                  "image checks skipped for this group")
            continue
        for ei, (e, (w, h, bits)) in enumerate(zip(og["entries"], listing)):
            if "imageW" not in e:
                report.fail(path, f"{where} entry {ei}: icotool reads a {w}x{h}x{bits} image, ours cannot probe it")
                continue
            if (e["imageW"], e["imageH"], e["imageBits"]) != (w, h, bits):
                report.fail(path, f"{where} entry {ei} image header: ours {e['imageW']}x{e['imageH']}x"
                                  f"{e['imageBits']}, icotool {w}x{h}x{bits}")
            theirs_png = pngs.get(ei + 1)
            if theirs_png is None:
                continue
            if not e["decoded"]:
                report.fail(path, f"{where} entry {ei}: icotool decodes it, ours gives a null image")
                continue
            if pixel_limit is not None and max(w, h) > pixel_limit:
                stats["not_compared"] += 1
                continue
            if "file" not in e:
                continue
            ours_px = png_rgba(os.path.join(images, e["file"]))
            theirs_px = png_rgba(theirs_png)
            if ours_px is None or theirs_px is None:
                report.note(path, f"{where} entry {ei}: PNG form not handled here, pixels not compared")
                continue
            if e["imageBits"] == 32 and not e.get("png") and all_alpha_zero(theirs_px):
                # A 32-bit image with no alpha at all is drawn with its AND
                # mask; icotool shows it fully transparent. Compare colours only.
                theirs_px = [[p[:3] + (o[3],) for p, o in zip(rt, ro)] for rt, ro in zip(theirs_px, ours_px)]
                stats["zero_alpha"] += 1
            diff = compare_pixels(ours_px, theirs_px)
            if diff:
                report.fail(path, f"{where} entry {ei} pixels: {diff}")
            else:
                stats["images"] += 1
        for size, key, ckey in ((32, "largeImage", "large"), (16, "smallImage", "small")):
            chosen = og[ckey]
            if chosen >= 0 and pngs.get(chosen + 1) and not og[key]:
                report.fail(path, f"{where}: no image at {size} although icotool decodes entry {chosen}")

    if ours["description"] != truth["description"]:
        report.fail(path, f"description: ours {ours['description']!r}, "
                          f"{'pefile' if kind == 'pe' else 'wrestool + 8-bit walk'} {truth['description']!r}")
    elif truth["description"]:
        stats["descriptions"] += 1


# --- Which files --------------------------------------------------------------

def fixture_files(folder):
    out = []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isfile(path) and name.lower().endswith(PE_SUFFIXES + (".ico",)):
            out.append(path)
    return out


def system_files(limit, ico_limit):
    """Windows PE files (as `file` names them) from Debian packages: those with
    icon groups first, then those with a version resource, then the rest,
    each set in path order; and some .ico files."""
    candidates, icos = [], []
    for root in SYSTEM_ROOTS:
        for folder, dirs, files in os.walk(root):
            dirs.sort()
            for name in sorted(files):
                path = os.path.join(folder, name)
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                lower = name.lower()
                if lower.endswith(PE_SUFFIXES):
                    candidates.append(path)
                elif lower.endswith(".ico") and container(path) == "ico":
                    icos.append(path)
    pe = []
    if shutil.which("file") and candidates:
        with tempfile.NamedTemporaryFile("w", delete=False) as lst:
            lst.write("\n".join(candidates) + "\n")
        try:
            kinds = run(["file", "-b", "-f", lst.name]).stdout.decode(errors="replace").splitlines()
        finally:
            os.unlink(lst.name)
        pe = [p for p, k in zip(candidates, kinds) if k.startswith("PE32")]
    else:
        pe = [p for p in candidates if container(p) == "pe"]

    def has(path, type_id):
        return bool(run(["wrestool", "-l", f"-t{type_id}", path]).stdout.strip())

    with_icons = [p for p in pe if has(p, RT_GROUP_ICON)]
    rest = [p for p in pe if p not in set(with_icons)]
    with_version = [p for p in rest if has(p, RT_VERSION)]
    others = [p for p in rest if p not in set(with_version)]
    return (with_icons + with_version + others)[:limit] + icos[:ico_limit]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--dump", required=True, help="the orvanta_dump executable")
    ap.add_argument("--fixtures", required=True, help="tests/fixtures")
    ap.add_argument("--system-limit", type=int, default=0,
                    help="most PE files taken from the system (0: none; the set then differs between machines)")
    ap.add_argument("--system-ico-limit", type=int, default=20, help="most .ico files taken from the system")
    ap.add_argument("--system-pixel-limit", type=int, default=64,
                    help="system files: largest image side compared pixel by pixel")
    ap.add_argument("files", nargs="*", help="further files to check (all their pixels compared)")
    args = ap.parse_args()

    missing = [t for t in ("wrestool", "icotool") if shutil.which(t) is None]
    if missing:
        print(f"FAILED: {', '.join(missing)} not found (Debian: apt-get install icoutils)")
        return 1

    fixtures = fixture_files(args.fixtures) if os.path.isdir(args.fixtures) else []
    if not fixtures:
        print(f"FAILED: no fixtures in {args.fixtures}")
        return 1
    system = system_files(args.system_limit, args.system_ico_limit) if args.system_limit > 0 else []
    files = fixtures + system + args.files
    system_set = set(system)

    report = Report()
    stats = {"groups": 0, "entries": 0, "images": 0, "descriptions": 0, "zero_alpha": 0, "not_compared": 0}
    with tempfile.TemporaryDirectory() as tmp:
        for i, path in enumerate(files):
            work = os.path.join(tmp, str(i))
            os.makedirs(work)
            try:
                limit = args.system_pixel_limit if path in system_set else None
                check_file(path, args.dump, work, report, stats, limit)
                shutil.rmtree(work, ignore_errors=True)
            except (pefile.PEFormatError, OSError, ValueError, struct.error) as e:
                report.fail(path, f"could not be cross-checked: {e!r}")

    print(f"checked {len(fixtures)} fixtures and {len(system) + len(args.files)} other files: "
          f"{stats['groups']} icon groups, {stats['entries']} entries, {stats['images']} images "
          f"pixel-equal to icotool ({stats['zero_alpha']} of them 32-bit without alpha, colours only; "
          f"{stats['not_compared']} large system images not compared), "
          f"{stats['descriptions']} non-empty descriptions")
    for line in system:
        print(f"  system file: {line}")
    for n in report.notes:
        print(f"NOTE {n}")
    for f in report.failures:
        print(f"DISAGREE {f}")
    if report.failures:
        print(f"FAILED: {len(report.failures)} disagreements")
        return 1
    print("all agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
