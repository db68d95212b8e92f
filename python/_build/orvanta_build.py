# SPDX-License-Identifier: MIT
"""The module's build backend (PEP 517), in the tree: `pip install ./python`
needs nothing it would have to fetch, so it works offline and in a plain
venv. The module is plain Python: a wheel is its files, the metadata from
pyproject.toml's [project] table, and a RECORD of their hashes.
"""

import base64
import hashlib
import io
import os
import re
import tarfile
import zipfile

_HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
_PACKAGE = "orvanta"
# What the module installs: never the build's _location.py (CMake writes it for its own install).
_FILES = ("__init__.py", "__init__.pyi", "compat.py", "compat.pyi", "py.typed")


def _project():
    # The [project] table's plain fields; tomllib is 3.11's, and the fields read are simple.
    with open(os.path.join(_HERE, "pyproject.toml"), encoding="utf-8") as f:
        text = f.read()
    table = text.split("[project]", 1)[1].split("\n[", 1)[0]
    fields = dict(re.findall(r'^([\w-]+)\s*=\s*"([^"]*)"', table, re.M))
    fields["classifiers"] = re.findall(r'"([^"]+)"', table.split("classifiers", 1)[1].split("]", 1)[0])
    license_text = re.search(r'^license\s*=\s*\{\s*text\s*=\s*"([^"]*)"', table, re.M)
    fields["license"] = license_text.group(1) if license_text else ""
    return fields


def _metadata():
    p = _project()
    lines = [
        "Metadata-Version: 2.1",
        f"Name: {p['name']}",
        f"Version: {p['version']}",
        f"Summary: {p.get('description', '')}",
        f"License: {p['license']}",
        f"Requires-Python: {p.get('requires-python', '')}",
    ]
    lines += [f"Classifier: {c}" for c in p["classifiers"]]
    lines.append("Description-Content-Type: text/markdown")
    with open(os.path.join(_HERE, p.get("readme", "README.md")), encoding="utf-8") as f:
        return p, "\n".join(lines) + "\n\n" + f.read()


def _dist_info(p):
    return f"{p['name']}-{p['version']}.dist-info"


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    p, metadata = _metadata()
    name = f"{p['name']}-{p['version']}-py3-none-any.whl"
    info = _dist_info(p)
    entries = []
    for file in _FILES:
        with open(os.path.join(_HERE, _PACKAGE, file), "rb") as f:
            entries.append((f"{_PACKAGE}/{file}", f.read()))
    entries.append((f"{info}/METADATA", metadata.encode()))
    entries.append((f"{info}/WHEEL", b"Wheel-Version: 1.0\nGenerator: orvanta_build\nRoot-Is-Purelib: true\n"
                                      b"Tag: py3-none-any\n"))
    record = "\n".join(_record_line(n, d) for n, d in entries) + f"\n{info}/RECORD,,\n"
    entries.append((f"{info}/RECORD", record.encode()))
    with zipfile.ZipFile(os.path.join(wheel_directory, name), "w", zipfile.ZIP_DEFLATED) as wheel:
        for entry, data in entries:
            wheel.writestr(zipfile.ZipInfo(entry, (1980, 1, 1, 0, 0, 0)), data)
    return name


def build_sdist(sdist_directory, config_settings=None):
    p, metadata = _metadata()
    root = f"{p['name']}-{p['version']}"
    name = f"{root}.tar.gz"
    with tarfile.open(os.path.join(sdist_directory, name), "w:gz", format=tarfile.PAX_FORMAT) as sdist:
        def add(relative, data):
            member = tarfile.TarInfo(f"{root}/{relative}")
            member.size = len(data)
            member.mode = 0o644
            sdist.addfile(member, io.BytesIO(data))
        for relative in ["pyproject.toml", "README.md", "_build/orvanta_build.py"] + [f"{_PACKAGE}/{f}" for f in _FILES]:
            with open(os.path.join(_HERE, relative), "rb") as f:
                add(relative, f.read())
        add("PKG-INFO", metadata.encode())
    return name


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []
