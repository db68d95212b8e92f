#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Asks orvanta-cli's bash completion what it offers after a few command lines,
# as bash does when the user presses TAB.
#   completion_test.sh BASH_COMPLETION_SCRIPT ORVANTA_CLI_COMPLETION
set -u
source "$1" || exit 1
source "$2" || exit 1
program=${3:+$(realpath "$3")}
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

expect "orvanta-cli " "--help --version cursor-theme export info list places search"
expect "orvanta-cli pl" "places"
expect "orvanta-cli places " "--help --json --null"
expect "orvanta-cli places --j" "--json"
expect "orvanta-cli search --h" "--help --hidden"
expect "orvanta-cli ex" "export"
expect "orvanta-cli export --format " "bmp ico ico-original original png xcursor"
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

# Every long option of every command, as its --help lists them ("--" ends
# the options, and is offered too where the command takes names).
if [[ -n $program ]]; then
    for command in search info list export cursor-theme places; do
        want=$("$program" "$command" --help | grep -oE '^ +(-[a-zA-Z0-9],)?--[a-z-]+' | grep -oE -- '--[a-z-]+')
        [[ $command != places ]] && want+=$'\n--'
        expect "orvanta-cli $command --" "$(sort <<<"$want" | xargs)"
    done
fi

if ((failures)); then
    exit 1
fi
echo "all completions as expected"
