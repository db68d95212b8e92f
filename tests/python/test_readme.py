# SPDX-License-Identifier: MIT
"""The README's blocks for integrators, run as written.

Each indented block after a `<!-- run: KIND -->` line runs with exe_path,
png_path and ico_path set: Python blocks with the installed module, sh
blocks with the installed orvanta-cli's folder first on PATH, C blocks with
the installed orvanta.pc on PKG_CONFIG_PATH, from the source tree.
"""

import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

import orvanta

SOURCE = Path(os.environ["ORVANTA_SOURCE"])
PREFIX = Path(os.environ["ORVANTA_PREFIX"])
FIXTURES = Path(os.environ["ORVANTA_FIXTURES"])
CLI = os.environ["ORVANTA_CLI"]


def blocks():
    found = []
    lines = (SOURCE / "README.md").read_text().splitlines()
    for i, line in enumerate(lines):
        marked = re.fullmatch(r"<!-- run: (\w+) -->", line)
        if not marked:
            continue
        code = []
        for text in lines[i + 1:]:
            if text and not text.startswith("    "):
                break
            code.append(text[4:])
        found.append((marked.group(1), "\n".join(code).strip() + "\n"))
    return found


BLOCKS = blocks()


def test_the_readme_has_its_blocks():
    assert [kind for kind, _ in BLOCKS] == ["python", "python", "sh", "c"]


def png_size(png):
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    return int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big")


@pytest.mark.parametrize("number", range(len(BLOCKS)))
def test_a_readme_block_runs(number, tmp_path):
    kind, code = BLOCKS[number]
    exe = tmp_path / "game.exe"
    shutil.copyfile(FIXTURES / "pe32plus_icons.exe", exe)
    png, ico = tmp_path / "game.png", tmp_path / "game.ico"
    paths = {"exe_path": str(exe), "png_path": str(png), "ico_path": str(ico)}
    if kind == "python":
        scope = dict(paths)
        exec(compile(code, f"README block {number}", "exec"), scope)  # noqa: S102 - the README's own code
    else:
        env = dict(os.environ, **paths)
        env["PATH"] = os.path.dirname(CLI) + os.pathsep + env["PATH"]
        pc = next(PREFIX.rglob("orvanta.pc"))
        env["PKG_CONFIG_PATH"] = str(pc.parent)
        env["LD_LIBRARY_PATH"] = subprocess.run(["pkg-config", "--variable=libdir", "orvanta"], env=env, check=True,
                                                capture_output=True, text=True).stdout.strip()
        work = tmp_path / "work"
        shutil.copytree(SOURCE / "examples", work / "examples")
        run = subprocess.run(["sh", "-euc", code], cwd=work, env=env, capture_output=True, text=True)
        assert run.returncode == 0, run.stderr
    expected = orvanta.IconFile(exe)
    if ico.exists():
        assert ico.read_bytes() == expected.ico_bytes(0)
    else:
        assert png_size(png.read_bytes()) == (256, 256)
        assert png.read_bytes() == expected.png_bytes(0, 256)
