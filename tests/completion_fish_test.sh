#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Asks orvanta-cli's fish completion what it offers after a few command lines,
# as fish does when the user presses TAB (complete -C). The commands, formats
# and options it must offer are read from the program's --help.
#   completion_fish_test.sh FISH ORVANTA_CLI_FISH_COMPLETION ORVANTA_CLI
set -u
fish=$1
completion=$(realpath "$2") || exit 1
program=$(realpath "$3") || exit 1
source "$(dirname "$0")/cli_help_words.sh" || exit 1
commands=$(help_commands "$program" | sort | xargs)
formats=$(help_formats "$program" | sort | xargs)
[[ -n $commands && -n $formats ]] || { echo "FAIL: no commands or formats in $program --help"; exit 1; }
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/files/dir" && touch "$work/files/a.dll" "$work/files/B.EXE" "$work/files/notes.txt"
cd "$work/files" || exit 1

failures=0
# expect "LINE" "WORD WORD..." : the candidates (sorted, descriptions dropped) after LINE.
expect() {
    local got
    got=$(HOME=$work/home XDG_CONFIG_HOME=$work/home XDG_DATA_HOME=$work/home \
        "$fish" --no-config -c "source '$completion'; complete -C '$1'" | cut -f1 | sort | tr '\n' ' ')
    got=${got% }
    if [[ $got != "$2" ]]; then
        echo "FAIL: '$1' -> '$got', expected '$2'"
        failures=$((failures + 1))
    fi
}

expect "orvanta-cli " "$commands"
expect "orvanta-cli ex" "export"
expect "orvanta-cli --v" "--version"
expect "orvanta-cli export --format " "$formats"
expect "orvanta-cli export -s a" "all"
expect "orvanta-cli export -o " "dir/"
expect "orvanta-cli search --t" "--type"
expect "orvanta-cli search --type " "dll exe icl"
expect "orvanta-cli search " "dir/"
expect "orvanta-cli info " "B.EXE a.dll dir/ notes.txt"
expect "orvanta-cli list --j" "--json --json-lines"
expect "orvanta-cli cursor-theme " "dir/"
expect "orvanta-cli cursor-theme --out " "dir/"

# Every long option of every command, as its --help lists them.
for command in $commands; do
    expect "orvanta-cli $command --" "$(help_long_options "$program" "$command" | sort | xargs)"
done

if ((failures)); then
    exit 1
fi
echo "all completions as expected"
