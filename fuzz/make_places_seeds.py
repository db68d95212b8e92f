#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Seeds for fuzz_vdf (OUTDIR/vdf) and fuzz_places (OUTDIR/places): the
# launchers' files as their programs write them, and the shapes that once
# cost the search seconds or hundreds of MB, some over 100 KB so that a run
# reaches them: a 1 MB list of "a b []" conditions with no newline, a YAML
# list of a million commas, a JSON array of half a million numbers, long
# comments, strings and words. Safe to re-run: it overwrites.
#
# Usage: fuzz/make_places_seeds.py OUTDIR
import os
import sys

out = sys.argv[1]
vdf_dir = os.path.join(out, 'vdf')
places_dir = os.path.join(out, 'places')
os.makedirs(vdf_dir, exist_ok=True)
os.makedirs(places_dir, exist_ok=True)

MB = 1000 * 1000
library_list = ('"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"~/.local/share/Steam"\n'
                '\t\t"apps"\n\t\t{\n\t\t\t"220"\t\t"4096"\n\t\t}\n\t}\n\t"1"\t\t"/mnt/games"\n}\n')
manifest = ('"AppState"\n{\n\t"appid"\t\t"220"\n\t"name"\t\t"Half-Life \\"2\\""\n'
            '\t"installdir"\t"C:\\\\Games"\n\t"cond"\t\t"1" [$WIN32]\n\t"UserConfig" { "language" "italian" }\n}\n')
conditions = ('a b [] ' * (MB // 7))
vdf = {
    'libraryfolders.vdf': library_list,
    'appmanifest.acf': manifest,
    'conditions-1MB.vdf': conditions,
    'conditions-lines-200KB.vdf': 'a b [$X]\n' * (200000 // 9),
    'condition-open-200KB.vdf': 'a b [' + 'x' * 200000,
    'comments-200KB.vdf': '// ' + 'c' * 200000 + '\n"a" "b"\n' + '//\n' * 50000,
    'string-200KB.vdf': '"k" "' + 'v\\"' * 70000 + '"',
    'word-200KB.vdf': 'k ' + 'w' * 200000,
    'nested-deep.vdf': '"k" { ' * 40 + '} ' * 40,
    'braces-200KB.vdf': '{' * 200000,
    'many-pairs-120KB.vdf': 'a b\n' * 30000,
}
for name, text in vdf.items():
    with open(os.path.join(vdf_dir, name), 'w') as f:
        f.write(text)

bottle = ('Arch: win64\nCustom_Path: false\nDLL_Overrides: {}\nEnvironment: Custom\nName: My Bottle\n'
          'Path: b0\nRunner: soda-7.0-9\nParameters:\n  dxvk: false\n  vkd3d: false\n')
lutris = 'game:\n  exe: ~/Games/g/drive_c/game.exe\n  prefix: ~/Games/g\nname: A Game\nsystem: {}\n'
heroic = '{"g": {"autoInstallDxvk": true, "winePrefix": "~/Games/heroic", "wineVersion": {"bin": "/usr/bin/wine"}}}'
commas = '[' + ',' * 1048000 + ']'
zeros = '[0' + ',0' * (1048000 // 2) + ']'


def joined(parts):
    return '\n%%\n'.join(parts)


places = {
    'every-file': [library_list, manifest, bottle, lutris, heroic],
    'conditions-list': [conditions, manifest, bottle, lutris, heroic],
    'conditions-manifest': [library_list, conditions, bottle, lutris, heroic],
    'commas-bottle': [library_list, manifest, commas, lutris, heroic],
    'commas-name': [library_list, manifest, 'Name: ' + commas, lutris, heroic],
    'commas-lutris': [library_list, manifest, bottle, commas, heroic],
    'zeros-heroic': [library_list, manifest, bottle, lutris, zeros],
    'deep-yaml-200KB': [library_list, manifest, '[' * 100000 + ']' * 100000, '- ' * 100000, heroic],
    'deep-json-200KB': [library_list, manifest, bottle, lutris, '[' * 200000],
    'indented-yaml-150KB': [library_list, manifest, bottle,
                            ''.join(' ' * i + 'k%d:\n' % i for i in range(500)), heroic],
    'only-steam': [library_list, manifest],
}
for name, parts in places.items():
    with open(os.path.join(places_dir, name), 'w') as f:
        f.write(joined(parts))
