#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Holds orvanta-cli's man page to what the program's --help lists, both
ways: a synopsis line and a section for every command and none for a command
the program no longer has, every long option of each in its section, every
format export takes in the export section. A new command, option or format
the page misses, or one the page keeps after the program dropped it, fails
here.
   man_page_test.py ORVANTA_CLI MAN_PAGE"""
import re
import subprocess
import sys


def help_of(program, *args):
    return subprocess.run([program, *args, "--help"], capture_output=True, text=True, check=True).stdout


def roff(word):
    return word.replace("-", "\\-")


def main(program, page_path):
    with open(page_path, encoding="utf-8") as f:
        page = f.read()
    failures = []
    top = help_of(program)
    commands = re.findall(r"^  ([a-z][a-z-]*)  ", top.split("Subcommands:", 1)[1], re.M)
    if not commands:
        failures.append(f"no commands in {program} --help")

    def unroff(word):
        return word.replace("\\-", "-")

    listed = re.search(r"^\.SH COMMANDS\n(.*?)(?=^\.SH |\Z)", page, re.M | re.S)
    sections = re.findall(r"^\.SS (\S+)$", listed.group(1), re.M) if listed else []
    synopsis = re.search(r"^\.SH SYNOPSIS\n(.*?)(?=^\.SH |\Z)", page, re.M | re.S)
    synopsis_lines = re.findall(r"^\.B orvanta-cli ([a-z][a-z\\-]*)$", synopsis.group(1), re.M) if synopsis else []
    for kept in sorted({unroff(w) for w in sections + synopsis_lines} - set(commands)):
        failures.append(f"the page tells of {kept}, which --help does not list")
    for command in commands:
        if roff(command) not in synopsis_lines:
            failures.append(f"no synopsis line .B orvanta-cli {roff(command)}")
    for command in commands:
        section = re.search(r"^\.SS " + re.escape(roff(command)) + r"\n(.*?)(?=^\.S[SH] |\Z)", page, re.M | re.S)
        if not section:
            failures.append(f"no section .SS {roff(command)}")
            continue
        text = section.group(1)
        options = set(re.findall(r"^ +(?:-[a-zA-Z0-9],)?(--[a-z-]+)", help_of(program, command), re.M))
        # --help is every command's and told once, at the top of the page.
        for option in sorted(options - {"--help"}):
            if roff(option) not in text:
                failures.append(f"{command}: {option} is not in its section")
        if command == "export":
            formats = re.search(r"--format FORMAT:\{([^}]*)\}", help_of(program, command))
            if not formats:
                failures.append("export --help lists no formats")
                continue
            for name in formats.group(1).split(","):
                if not re.search(r"^\.B " + re.escape(roff(name)) + r"$", text, re.M):
                    failures.append(f"export: format {name} is not in its section (.B {roff(name)})")
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print(f"{len(commands)} commands, their options and formats are in the man page")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
