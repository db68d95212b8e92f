#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Asks orvanta-cli's bash completion what it offers after a few command lines,
# as bash does when the user presses TAB. The commands, formats and options
# it must offer are read from the program's --help.
#   completion_test.sh BASH_COMPLETION_SCRIPT ORVANTA_CLI_COMPLETION ORVANTA_CLI
set -u
source "$1" || exit 1
source "$2" || exit 1
program=$(realpath "$3") || exit 1
source "$(dirname "$0")/cli_help_words.sh" || exit 1
commands=$(help_commands "$program" | sort | xargs)
formats=$(help_formats "$program" | sort | xargs)
[[ -n $commands && -n $formats ]] || { echo "FAIL: no commands or formats in $program --help"; exit 1; }
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/dir" && touch "$work/a.dll" "$work/B.EXE" "$work/notes.txt"
cd "$work" || exit 1

failures=0
# expect "LINE" "WORD WORD..." : COMPREPLY (sorted) after completing LINE at its end.
expect() {
    local line=$1 want=$2
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _orvanta_cli orvanta-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | xargs)
    if [[ $got != "$want" ]]; then
        echo "FAIL: '$line' -> '$got', expected '$want'"
        failures=$((failures + 1))
    fi
}

expect "orvanta-cli " "--help --version $commands"
expect "orvanta-cli pl" "places"
expect "orvanta-cli places " "--help --json --null"
expect "orvanta-cli places --j" "--json"
expect "orvanta-cli search --h" "--help --hidden"
expect "orvanta-cli ex" "export"
expect "orvanta-cli export --format " "$formats"
expect "orvanta-cli export -f i" "ico ico-original"
expect "orvanta-cli export --size a" "all"
expect "orvanta-cli export --o" "--out"
expect "orvanta-cli export -o " "dir"
expect "orvanta-cli search --type " "dll exe exe,dll,ocx,cpl,scr,mun,sys,icl icl"
expect "orvanta-cli info --json-" "--json-lines"
expect "orvanta-cli export --i" "--id --index"
expect "orvanta-cli search --u" "--unsorted"
expect "orvanta-cli search --jo" "--jobs"
expect "orvanta-cli export --jo" "--jobs"
expect "orvanta-cli search " "dir"
expect "orvanta-cli info --n" "--null"
expect "orvanta-cli info " "B.EXE a.dll dir"
expect "orvanta-cli list -- " "B.EXE a.dll dir"
expect "orvanta-cli export --index " ""
expect "orvanta-cli cursor-theme " "dir"
expect "orvanta-cli cursor-theme --out " "dir"
expect "orvanta-cli cursor-theme --name " ""
expect "orvanta-cli cursor-theme --inherits " ""

# Every command, and every long option of each, as --help lists them ("--"
# ends the options, and is offered too where the command takes names).
for command in $commands; do
    expect "orvanta-cli ${command:0:3}" "$(grep -E "^${command:0:3}" <<<"${commands// /$'\n'}" | xargs)"
    want=$(help_long_options "$program" "$command")
    [[ $command != places ]] && want+=$'\n--'
    expect "orvanta-cli $command --" "$(sort <<<"$want" | xargs)"
done

if ((failures)); then
    exit 1
fi
echo "all completions as expected"
