#!/bin/bash
# SPDX-License-Identifier: MIT
# Fills a seed folder for the fuzz targets: the test fixtures (real files built by
# mingw-w64 binutils and the NE generator), the broken inputs kept in
# tests/fixtures/broken/, and small hand-made files that reach each reader
# quickly: minimal PE32, PE32+ and NE files with icon groups and a version
# resource, .ico files (DIB and PNG images), bare version resources in both
# encodings, a few degenerate files, and the hostile files of
# tests/support/HostileFiles.h (shared directory entries, deep language
# folders, huge claimed sizes, truncated PNG lists). Safe to re-run: it overwrites.
#
# Usage: fuzz/make_corpus.sh [OUTDIR]   (default: build-fuzz/seeds)
# Needs: python3
set -eu

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
out=${1:-$repo/build-fuzz/seeds}
mkdir -p "$out"

# Fixtures: only the inputs, not the scripts and sources that make them.
copied=0
if [ -d "$repo/tests/fixtures" ]; then
    while IFS= read -r -d '' f; do
        case "$f" in
        *.sh | *.cpp | *.h | *.rc | *.txt | *.md | *.py) continue ;;
        esac
        name=$(echo "${f#"$repo/tests/fixtures/"}" | tr '/' '_')
        cp -f "$f" "$out/fixture_$name"
        copied=$((copied + 1))
    done < <(find "$repo/tests/fixtures" -type f -size -1024k -print0)
fi

python3 - "$out" <<'PY'
import struct, sys, os, zlib

out = sys.argv[1]

def u16(v): return struct.pack('<H', v)
def u32(v): return struct.pack('<I', v)
def pad4(b): return b + b'\0' * (-len(b) % 4)

# --- icon images -----------------------------------------------------------
def dib4(w, h):
    head = struct.pack('<IiiHHIIiiII', 40, w, 2 * h, 1, 4, 0, 0, 0, 0, 0, 0)
    pal = b''.join(struct.pack('<BBBB', (i * 16) & 255, (i * 32) & 255, (i * 64) & 255, 0) for i in range(16))
    stride = ((w * 4 + 31) // 32) * 4
    xor = b''.join(bytes(((x + y) & 15) * 17 for x in range(stride)) for y in range(h))
    mstride = ((w + 31) // 32) * 4
    mask = b''.join(bytes([0xF0 if y < 2 else 0] * mstride) for y in range(h))
    return head + pal + xor + mask

def dib32(w, h, alpha=True):
    head = struct.pack('<IiiHHIIiiII', 40, w, 2 * h, 1, 32, 0, 0, 0, 0, 0, 0)
    px = b''.join(struct.pack('<BBBB', x * 8 & 255, y * 8 & 255, 128, (255 if alpha else 0) if x > 1 else 0)
                  for y in range(h) for x in range(w))
    mstride = ((w + 31) // 32) * 4
    mask = bytes(mstride * h)
    return head + px + mask

def png(w, h):
    raw = b''.join(b'\0' + b''.join(bytes([x * 9 & 255, y * 9 & 255, 200, 255]) for x in range(w))
                   for y in range(h))
    def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))

IMAGES = [(16, 16, 4, dib4(16, 16)), (32, 32, 32, dib32(32, 32)), (48, 48, 32, png(48, 48))]

def group(ids):
    b = u16(0) + u16(1) + u16(len(ids))
    for (w, h, bits, data), icon_id in ids:
        b += bytes([w & 255, h & 255, 16 if bits == 4 else 0, 0]) + u16(1) + u16(bits) + u32(len(data)) + u16(icon_id)
    return b

def ico(images):
    b = u16(0) + u16(1) + u16(len(images))
    off = 6 + 16 * len(images)
    body = b''
    for w, h, bits, data in images:
        b += bytes([w & 255, h & 255, 16 if bits == 4 else 0, 0]) + u16(1) + u16(bits) + u32(len(data)) + u32(off + len(body))
        body += data
    return b + body

# --- version resources -----------------------------------------------------
def wblock(key, value=b'', text=False, children=()):
    k = (key + '\0').encode('utf-16-le')
    vlen = len(value) // 2 if text else len(value)
    body = pad4(b'\0' * 6 + k) + pad4(value) + b''.join(pad4(c) for c in children)
    return u16(len(body)) + u16(vlen) + u16(1 if text else 0) + body[6:]

def nblock(key, value=b'', children=()):
    body = pad4(b'\0' * 4 + key.encode('latin-1') + b'\0') + pad4(value) + b''.join(pad4(c) for c in children)
    return u16(len(body)) + u16(len(value)) + body[4:]

FIXED = struct.pack('<13I', 0xFEEF04BD, 0x10000, 0x20000, 0, 0x20000, 0, 0x3F, 0, 4, 2, 0, 0, 0)

def wtext(s): return (s + '\0').encode('utf-16-le')

VERSION_WIDE = wblock('VS_VERSION_INFO', FIXED, children=[
    wblock('StringFileInfo', children=[
        wblock('040904B0', children=[
            wblock('FileDescription', wtext('Seed library'), text=True),
            wblock('ProductName', wtext('Seed'), text=True)])]),
    wblock('VarFileInfo', children=[wblock('Translation', u16(0x0409) + u16(0x04B0))])])

VERSION_NARROW = nblock('VS_VERSION_INFO', FIXED, children=[
    nblock('StringFileInfo', children=[
        nblock('041004E4', children=[
            nblock('FileDescription', 'Libreria d\'icone \u20ac'.encode('cp1252') + b'\0'),
            nblock('CompanyName', b'Seed\0')])]),
    nblock('VarFileInfo', children=[nblock('Translation', u16(0x0410) + u16(0x04E4))])])

# --- PE --------------------------------------------------------------------
def rsrc_tree(types, base_rva):
    """types: [(type_id, [(name, data)])], names as int or str; one language each."""
    dirs, entries_data, strings, datas = [], [], [], []
    # Sizes first, so every offset is known before anything is written.
    n_types = len(types)
    size_dirs = 16 + 8 * n_types + sum(16 + 8 * len(items) for _, items in types) + \
        sum(16 + 8 for _, items in types for _ in items)
    n_items = sum(len(items) for _, items in types)
    data_entries_at = size_dirs
    strings_at = data_entries_at + 16 * n_items
    str_blob = b''
    str_off = {}
    for _, items in types:
        for name, _ in items:
            if isinstance(name, str) and name not in str_off:
                str_off[name] = strings_at + len(str_blob)
                str_blob += u16(len(name)) + name.encode('utf-16-le')
    data_at = (strings_at + len(str_blob) + 15) & ~15
    blob = b''
    data_off = []
    for _, items in types:
        for _, data in items:
            data_off.append(data_at + len(blob))
            blob += pad4(data) + b'\0' * 4
    # Directories.
    out = bytearray(struct.pack('<IIHHHH', 0, 0, 0, 0, 0, n_types))
    type_dir_at = 16 + 8 * n_types
    cursor = type_dir_at
    type_dirs = []
    for t, items in types:
        out += u32(t) + u32(0x80000000 | cursor)
        type_dirs.append(cursor)
        cursor += 16 + 8 * len(items)
    lang_at = cursor
    k = 0
    for (t, items), at in zip(types, type_dirs):
        named = sum(1 for n, _ in items if isinstance(n, str))
        out += struct.pack('<IIHHHH', 0, 0, 0, 0, named, len(items) - named)
        for name, _ in items:
            field = (0x80000000 | str_off[name]) if isinstance(name, str) else name
            out += u32(field) + u32(0x80000000 | (lang_at + 24 * k))
            k += 1
    for i in range(n_items):
        out += struct.pack('<IIHHHH', 0, 0, 0, 0, 0, 1) + u32(0x0409) + u32(data_entries_at + 16 * i)
    datas_flat = [d for _, items in types for _, d in items]
    for i, d in enumerate(datas_flat):
        out += u32(base_rva + data_off[i]) + u32(len(d)) + u32(0) + u32(0)
    out += str_blob
    out += b'\0' * (data_at - len(out))
    out += blob
    return bytes(out)

def resources(named_group='MAINICON'):
    icons = [(i + 1, img[3]) for i, img in enumerate(IMAGES)]
    g1 = group([(IMAGES[0], 1), (IMAGES[1], 2)])
    g2 = group([(IMAGES[2], 3), (IMAGES[1], 2)])
    return [(3, icons), (14, [(named_group, g1), (7, g2)]), (16, [(1, VERSION_WIDE)])]

def pe(plus):
    base_rva, raw_at = 0x1000, 0x200
    rsrc = rsrc_tree(resources(), base_rva)
    raw = rsrc + b'\0' * (-len(rsrc) % 0x200)
    opt_size = 0xF0 if plus else 0xE0
    dos = bytearray(0x40)
    dos[0:2] = b'MZ'
    dos[0x3C:0x40] = u32(0x40)
    coff = u16(0x8664 if plus else 0x14C) + u16(1) + u32(0) + u32(0) + u32(0) + u16(opt_size) + u16(0x2102)
    opt = bytearray(opt_size)
    opt[0:2] = u16(0x20B if plus else 0x10B)
    count_at, dirs_at = (108, 112) if plus else (92, 96)
    opt[count_at:count_at + 4] = u32(16)
    opt[dirs_at + 16:dirs_at + 24] = u32(base_rva) + u32(len(rsrc))
    sect = b'.rsrc\0\0\0' + u32(len(rsrc)) + u32(base_rva) + u32(len(raw)) + u32(raw_at) + bytes(12) + u32(0x40000040)
    head = bytes(dos) + b'PE\0\0' + coff + bytes(opt) + sect
    return head + b'\0' * (raw_at - len(head)) + raw

# --- NE --------------------------------------------------------------------
def ne():
    shift = 4
    align = 1 << shift
    icons = [(i + 1, img[3]) for i, img in enumerate(IMAGES[:2])]
    g1 = group([(IMAGES[0], 1), (IMAGES[1], 2)])
    types = [(0x8003, [(0x8000 | i, d) for i, d in icons]),
             (0x800E, [('APPICON', g1), (0x8000 | 9, g1)]),
             (0x8010, [(0x8001, VERSION_NARROW)])]
    table_at = 0x40  # relative to the NE header
    ne_at = 0x40
    # Table: shift, type blocks, end, names.
    n_entries = sum(len(items) for _, items in types)
    table_len = 2 + sum(8 + 12 * len(items) for _, items in types) + 2
    names = b''
    name_off = {}
    for _, items in types:
        for name, _ in items:
            if isinstance(name, str):
                name_off[name] = table_len + len(names)
                names += bytes([len(name)]) + name.encode('latin-1')
    names += b'\0'
    resident_at = table_at + table_len + len(names)
    resident = b'\x04SEED\0\0\0'
    data_start = (ne_at + resident_at + len(resident) + align - 1) & ~(align - 1)
    blobs, offsets = b'', []
    for _, items in types:
        for _, d in items:
            offsets.append(data_start + len(blobs))
            blobs += d + b'\0' * (-len(d) % align)
    table = bytearray(u16(shift))
    k = 0
    for t, items in types:
        table += u16(t) + u16(len(items)) + u32(0)
        for name, d in items:
            nid = (name_off[name]) if isinstance(name, str) else name
            table += u16(offsets[k] >> shift) + u16((len(d) + align - 1) >> shift) + u16(0x30) + u16(nid) + u32(0)
            k += 1
    table += u16(0) + names
    hdr = bytearray(0x40)
    hdr[0:2] = b'NE'
    hdr[0x24:0x26] = u16(table_at)
    hdr[0x26:0x28] = u16(resident_at)
    dos = bytearray(0x40)
    dos[0:2] = b'MZ'
    dos[0x3C:0x40] = u32(ne_at)
    head = bytes(dos) + bytes(hdr) + bytes(table) + resident
    return head + b'\0' * (data_start - len(head)) + blobs

seeds = {
    'seed_pe32.dll': pe(False),
    'seed_pe32plus.exe': pe(True),
    'seed_ne.exe': ne(),
    'seed_dib.ico': ico(IMAGES[:2]),
    'seed_png.ico': ico(IMAGES[2:]),
    'seed_version_wide.bin': VERSION_WIDE,
    'seed_version_narrow.bin': VERSION_NARROW,
    'seed_empty': b'',
    'seed_mz_only.exe': b'MZ' + bytes(0x3A) + u32(0x40),
    'seed_mz_far.exe': b'MZ' + bytes(0x3A) + u32(0xFFFFFFF0),
}

# --- cursors ---------------------------------------------------------------
def cur(images, hotspot=(3, 5)):
    # An .ico turned into a .cur: type 2, the hotspot where planes and bits were.
    data = bytearray(ico(images))
    data[2] = 2
    for i in range(len(images)):
        struct.pack_into('<HH', data, 6 + 16 * i + 4, *hotspot)
    return bytes(data)

def chunk(fourcc, body):
    return fourcc + u32(len(body)) + body + (b'\0' if len(body) % 2 else b'')

def ani(frames, steps, rate=None, seq=None, flags=1, frames_declared=None):
    n = len(frames) if frames_declared is None else frames_declared
    body = chunk(b'anih', struct.pack('<9I', 36, n, steps, 0, 0, 0, 0, 6, flags))
    if rate is not None:
        body += chunk(b'rate', b''.join(u32(r) for r in rate))
    if seq is not None:
        body += chunk(b'seq ', b''.join(u32(s) for s in seq))
    body += chunk(b'LIST', b'fram' + b''.join(chunk(b'icon', f) for f in frames))
    return b'RIFF' + u32(len(body) + 4) + b'ACON' + body

CUR_A = cur(IMAGES[:2])
CUR_B = cur(IMAGES[2:], (1, 1))
seeds.update({
    'seed_a.cur': CUR_A,
    'seed_plain.ani': ani([CUR_A, CUR_B], 2),
    'seed_seq.ani': ani([CUR_A, CUR_B], 4, rate=[1, 2, 3, 4], seq=[1, 0, 1, 0], flags=3),
    'seed_odd.ani': ani([CUR_A + b'x', ico(IMAGES[:1])], 2),
    'seed_bad_seq.ani': ani([CUR_A], 3, seq=[0, 5, 0], flags=3),
    'seed_many_steps.ani': ani([CUR_A], 1000000, seq=[0] * 64, flags=3),
})
for name, data in seeds.items():
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)
print(f'{len(seeds)} hand-made seeds')
PY

# The hostile files the tests and the benchmark use (tests/support/HostileFiles.h),
# when the fuzz build has made their writer.
hostile=${MAKE_HOSTILE_SEEDS:-$repo/build-fuzz/fuzz/make_hostile_seeds}
if [ -x "$hostile" ]; then
    "$hostile" "$out"
else
    echo "no $hostile: build it (ninja -C build-fuzz make_hostile_seeds) for the hostile seeds" >&2
fi

echo "$copied fixture files copied; seeds in $out"
