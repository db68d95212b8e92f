#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Seeds for fuzz_scheme (OUTDIR): cursor scheme folders as one input each,
# install.inf then arrow.cur, busy.ani and hand.cur cut at "\n%%\n". The
# .inf files as installers write them (UTF-8, code page 1252, UTF-16 with
# either byte order, [Strings], HKCU and HKLM, continued lines), and the
# shapes that once cost gigabytes or seconds, several over 100 KB so that a
# run reaches them: a value named a hundred thousand times, a megabyte of
# lines that are not the scheme's, values of hundreds of KB, tens of
# thousands of [Strings], a megabyte of continued lines, and names that try
# to leave the output folder. Safe to re-run: it overwrites.
# The largest is under 1.1 MB: run with -max_len=1100000.
#
# Usage: fuzz/make_scheme_seeds.py OUTDIR
import os
import struct
import sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def dib32(side):
    head = struct.pack('<IiiHHIIiiII', 40, side, 2 * side, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b''.join(struct.pack('<BBBB', x * 8 & 255, y * 8 & 255, 128, 255)
                      for y in range(side) for x in range(side))
    return head + pixels + bytes(((side + 31) // 32) * 4 * side)


def cur(side, hotspot):
    image = dib32(side)
    return (struct.pack('<HHH', 0, 2, 1) + bytes([side, side, 0, 0]) +
            struct.pack('<HHII', hotspot[0], hotspot[1], len(image), 22) + image)


def chunk(tag, body):
    return tag + struct.pack('<I', len(body)) + body + (b'\0' if len(body) % 2 else b'')


def ani(frames, steps):
    body = chunk(b'anih', struct.pack('<9I', 36, len(frames), steps, 0, 0, 0, 0, 6, 1))
    body += chunk(b'LIST', b'fram' + b''.join(chunk(b'icon', f) for f in frames))
    return b'RIFF' + struct.pack('<I', 4 + len(body)) + b'ACON' + body


ARROW = cur(8, (0, 0))
BUSY = ani([cur(8, (3, 3)), cur(8, (4, 4))], 2)
HAND = cur(16, (5, 1))
KEY = 'HKCU,"Control Panel\\Cursors\\Schemes"'
HKLM_KEY = 'HKLM,"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\Cursors\\Schemes"'
ROLES = 'arrow.cur,,busy.ani,busy.ani,,,,,,,,,,,hand.cur'


def scheme(line, strings=''):
    return ('[Version]\r\nsignature="$CHICAGO$"\r\n\r\n[DefaultInstall]\r\nAddReg = Scheme.Reg\r\n\r\n'
            '[Scheme.Reg]\r\n' + line + '\r\n\r\n[Strings]\r\n' + strings)


def folder(inf, files=(ARROW, BUSY, HAND)):
    return b'\n%%\n'.join([inf] + list(files))


installer = scheme(KEY + ',"%SCHEME_NAME%",,"%10%\\%CUR_DIR%\\%pointer%,,%10%\\%CUR_DIR%\\%work%,'
                   '%10%\\%CUR_DIR%\\%busy%,,,,,,,,,,,%10%\\%CUR_DIR%\\%link%"',
                   'CUR_DIR = "Cursors\\Seed"\r\nSCHEME_NAME = "Seed Scheme"\r\npointer = "arrow.cur"\r\n'
                   'work = "busy.ani"\r\nbusy = "busy.ani"\r\nlink = "hand.cur" ; a comment\r\n')
utf8 = installer.encode()
MB = 1000 * 1000
x4k = 'v="' + 'x' * 4000 + '"\r\n'
seeds = {
    'plain': folder(('[Scheme.Reg]\n' + KEY + ',"Plain",,"' + ROLES + '"\n').encode()),
    'installer-utf8': folder(utf8),
    'installer-utf8-bom': folder(b'\xef\xbb\xbf' + utf8),
    'installer-cp1252': folder(installer.replace('Seed Scheme', 'Sch\xe9ma').encode('cp1252')),
    'installer-utf16le': folder(b'\xff\xfe' + installer.encode('utf-16-le')),
    'installer-utf16be': folder(b'\xfe\xff' + installer.encode('utf-16-be')),
    'hklm': folder(scheme(HKLM_KEY + ',"Machine",,"' + ROLES + '"').encode()),
    'continued': folder(scheme(KEY + ', \\\r\n  "Continued",,\\ ; a comment\r\n  "arrow.cur,,busy.ani,\\\r\n'
                               '  busy.ani,,,,,,,,,,,hand.cur"').encode()),
    'no-files': folder(utf8, ()),
    'no-inf-customary-names': b'\n%%\n'.join([b'', ARROW, BUSY, HAND]),
    'name-escape': folder(scheme(KEY + ',"../../escape",,"' + ROLES + '"').encode()),
    'name-dotdot': folder(scheme(KEY + ',"%n%",,"' + ROLES + '"', 'n=".."\r\n').encode()),
    'name-control': folder(scheme(KEY + ',"a\tb",,"' + ROLES + '"').encode()),
    'files-outside': folder(scheme(KEY + ',"Out",,"..\\arrow.cur,/etc/passwd,../busy.ani"').encode()),
    # Over 100 KB: the hostile shapes.
    'explosive-180KB': folder(scheme(KEY + ',"s",,"' + '%v%' * 60000 + '"', x4k).encode()),
    'explosive-name-180KB': folder(scheme(KEY + ',"' + '%v%' * 60000 + '",,"arrow.cur"', x4k).encode()),
    'explosive-other-lines-300KB': folder(
        scheme(KEY + ',"s",,"' + ROLES + '"', x4k).replace(
            '[Scheme.Reg]', '[Other]\r\n' + ('HKCU,Software\\x,"' + '%v%' * 100 + '",,"' + '%v%' * 100 + '"\r\n')
            * 500 + '[Scheme.Reg]').encode()),
    'irrelevant-lines-1MB': folder(
        ('[Other]\r\n' + 'HKCR,x,y,,"%a%,%b%"\r\n' * (MB // 21) + scheme(KEY + ',"Last",,"' + ROLES + '"'))
        .encode()),
    'huge-value-900KB': folder(scheme(KEY + ',"s",,"%big%"', 'big="' + 'b' * 900000 + '"\r\n').encode()),
    'huge-unused-value-900KB': folder(scheme(KEY + ',"s",,"' + ROLES + '"', 'big="' + 'b' * 900000 + '"\r\n')
                                      .encode()),
    'many-strings-900KB': folder(scheme(KEY + ',"%k49999%",,"%k1%"',
                                        ''.join('k%d="arrow.cur"\r\n' % i for i in range(50000))).encode()),
    'continued-1MB': folder(scheme(KEY + ',"Long",,\\\r\n' + ' \\\r\n' * (MB // 4) + '"' + ROLES + '"')
                            .encode()),
    'percents-500KB': folder(scheme(KEY + ',"' + '%' * 500000 + '",,"arrow.cur"').encode()),
    'commas-500KB': folder(scheme(KEY + ',"s",,"' + ',' * 500000 + '"').encode()),
    'utf16le-explosive-400KB': folder(b'\xff\xfe' + scheme(KEY + ',"s",,"' + '%v%' * 60000 + '"', x4k)
                                      .encode('utf-16-le')),
}
for name, data in seeds.items():
    assert len(data) < 1100000, name
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)
