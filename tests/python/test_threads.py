# SPDX-License-Identifier: MIT
"""One IconFile across threads, copies and close(): the handle is freed once,
a call in flight finishes before close() frees it, and later calls raise
ValueError.

Run by ctest with the installed module (library_python) and, in the
ThreadSanitizer tree, over a library built with it (python_threads_tsan:
the interpreter runs with the sanitizer's runtime preloaded; ORVANTA_LIBRARY
names the library). Needs ORVANTA_FIXTURES.
"""

import copy
import os
import subprocess
import sys
import threading
from pathlib import Path

import pytest

import orvanta

FIXTURES = Path(os.environ["ORVANTA_FIXTURES"])


# Each case in a process of its own: a double free or a hang must show as this
# test's failure, not take pytest down.
HANDLE_CASES = {
    "copy then delete both": """
a = orvanta.IconFile(PATH); b = copy.copy(a); c = copy.deepcopy(a)
del a; assert b.kind == "pe32"; del b; assert c.kind == "pe32"; del c
gc.collect()
""",
    "close then use a copy": """
a = orvanta.IconFile(PATH); b = copy.copy(a)
a.close()
for call in (lambda: b.kind, lambda: b.groups, lambda: b.png_bytes(0)):
    try:
        call()
        raise SystemExit("a call after close() succeeded")
    except ValueError:
        pass
assert a.closed and b.closed
a.close(); b.close(); del a; del b; gc.collect()
""",
    "close while other threads call": """
import threading
for round in range(20):
    icons = orvanta.IconFile(PATH)
    started = threading.Barrier(5)
    outcomes = []
    def work():
        started.wait()
        try:
            for _ in range(200):
                assert icons.png_bytes(0, 256)[1:4] == b"PNG"
        except ValueError:
            outcomes.append("closed")
    threads = [threading.Thread(target=work) for _ in range(4)]
    for t in threads: t.start()
    started.wait()
    icons.close()
    for t in threads: t.join()
    assert outcomes == ["closed"] * 4, outcomes
""",
    "pickling is refused": """
a = orvanta.IconFile(PATH)
try:
    pickle.dumps(a)
    raise SystemExit("an open file was pickled")
except TypeError:
    pass
""",
}


@pytest.mark.parametrize("case", HANDLE_CASES, ids=list(HANDLE_CASES))
def test_a_handle_is_freed_once(case):
    script = "import copy, gc, pickle, orvanta\nPATH = %r\n" % str(FIXTURES / "pe32_icons.dll") + HANDLE_CASES[case]
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr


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


def test_many_threads_share_copies_and_close_them():
    """The stress case: copies of one file used by threads while one of them
    closes it; every call returns the same bytes or raises ValueError."""
    for _ in range(10):
        first = orvanta.IconFile(FIXTURES / "pe32plus_icons.exe")
        expected = [first.png_bytes(g.index, 48) for g in first.groups]
        copies = [copy.copy(first) for _ in range(6)]
        wrong, closed = [], []

        def work(icons):
            try:
                for _ in range(30):
                    if [icons.png_bytes(g, 48) for g in range(len(expected))] != expected:
                        wrong.append(icons)
            except ValueError:
                closed.append(icons)

        threads = [threading.Thread(target=work, args=(c,)) for c in copies]
        for t in threads:
            t.start()
        copies[0].close()
        for t in threads:
            t.join()
        assert not wrong
        assert all(c.closed for c in copies)
        del first, copies
