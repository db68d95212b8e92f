#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The Python module on one file, as a program reading it would use it: its
icon groups (``.groups``), its cursor groups (``.cursors``), or a picture of
every icon group at 48 and every cursor group's Xcursor file (``pictures``).
Each ends at the first BudgetExhaustedError. bench_hostile runs it as its
Python rows, with the module and the library of the build tree.

Usage: bench_library_calls.py groups|cursors|pictures FILE
"""

import sys

import orvanta


def _made(call, *args):
    # A group without a picture is that group's; the budget's end is the file's.
    try:
        call(*args)
        return 1
    except orvanta.BudgetExhaustedError:
        raise
    except orvanta.OrvantaError:
        return 0


def main():
    what, path = sys.argv[1], sys.argv[2]
    try:
        icons = orvanta.IconFile(path)
    except orvanta.OrvantaError as error:
        print(f"not opened: {error}")
        return
    try:
        if what == "groups":
            print(f"{len(icons.groups)} icon groups")
        elif what == "cursors":
            print(f"{len(icons.cursors)} cursor groups")
        else:
            made = sum(_made(icons.png_bytes, index, 48) for index in range(icons._group_count()))
            made += sum(_made(icons.xcursor_bytes, cursor.index) for cursor in icons.cursors)
            print(f"{made} pictures")
    except orvanta.BudgetExhaustedError as error:
        print(error)


if __name__ == "__main__":
    main()
