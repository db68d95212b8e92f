#!/usr/bin/env zsh
# SPDX-License-Identifier: MIT
# Asks orvanta-cli's zsh completion what it offers after a few command lines,
# typed into an interactive zsh (on a pseudo-terminal) followed by TAB. The
# commands and formats it must offer are read from the program's --help.
#   completion_zsh_test.zsh ORVANTA_CLI_ZSH_COMPLETION ORVANTA_CLI
zmodload zsh/zpty || exit 1
completion=${1:a}
program=${2:a}
[[ -r $completion ]] || { print -u2 "cannot read $completion"; exit 1 }
[[ -x $program ]] || { print -u2 "cannot run $program"; exit 1 }
source ${0:a:h}/cli_help_words.sh || exit 1
names=${(j: :)${(o)${(f)"$(help_commands $program)"}}}
formats=${(j: :)${(o)${(f)"$(help_formats $program)"}}}
[[ -n $names && -n $formats ]] || { print "FAIL: no commands or formats in $program --help"; exit 1 }
work=$(mktemp -d) || exit 1
trap 'rm -rf $work' EXIT
# compinit finds the completion by its file name, as zsh's own fpath does.
mkdir -p $work/functions $work/files/dir && cp $completion $work/functions/_orvanta-cli
touch $work/files/a.dll $work/files/B.EXE $work/files/notes.txt
cd $work/files || exit 1

# The matches the completion adds after LINE, one a line.
offered() {
    TERM=dumb zpty z env TERM=dumb HOME=$work zsh -f -i
    zpty -w z "PROMPT=''; RPROMPT=''"
    zpty -w z "fpath=($work/functions \$fpath); autoload -Uz compinit; compinit -u -d $work/zcompdump"
    zpty -w z "zstyle ':completion:*' menu no; zstyle ':completion:*' list-grouped false"
    # Every match handed to compadd is printed after a marker; the quotes
    # keep the marker out of the echo of this very line.
    zpty -w z 'compadd () { if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return; fi;
        typeset -a hits; builtin compadd -A hits "$@"; (( $#hits )) || return 1;
        print -l -- "<h""it>"${^hits}; builtin compadd "$@" }'
    # zle drops what is typed before its prompt: wait for the set-up to end.
    zpty -w z "print '<re''ady>'"
    local line
    while zpty -r z line; do [[ $line == *'<ready>'* ]] && break; done
    sleep 0.2
    zpty -n -w z "$1"$'\t'
    zpty -w z $'\C-u'
    zpty -w z "print '<e''nd>'"
    while zpty -r z line; do
        line=${line//$'\r'/}
        [[ $line == *'<hit>'* ]] && print -r -- "${line##*'<hit>'}"
        [[ $line == *'<end>'* ]] && break
    done
    zpty -d z
}

integer failures=0
expect() {
    local got=${(j: :)${(ou)${(f)"$(offered $1)"}}}
    if [[ $got != $2 ]]; then
        print "FAIL: '$1' -> '$got', expected '$2'"
        failures+=1
    fi
}

expect "orvanta-cli " "$names"
expect "orvanta-cli ex" "export"
expect "orvanta-cli export --format " "$formats"
expect "orvanta-cli export -s a" "all"
expect "orvanta-cli export -o " "dir"
expect "orvanta-cli search --t" "--type"
expect "orvanta-cli search --type " "dll exe icl"
expect "orvanta-cli search " "dir"
expect "orvanta-cli info " "B.EXE a.dll dir"
expect "orvanta-cli list --j" "--json --json-lines"
expect "orvanta-cli search --h" "--help --hidden"
expect "orvanta-cli search --j" "--jobs --json --json-lines"
expect "orvanta-cli export --l" "--lang"
expect "orvanta-cli info --f" "--files-from"
expect "orvanta-cli places --" "--help --json --null"
expect "orvanta-cli cursor-theme --" "--help --inherits --name --out"
expect "orvanta-cli cursor-theme " "dir"
# Every command, and every long option of each, as --help lists them.
typeset -a all_names=(${=names}) alike listed
for command in $all_names; do
    alike=(${(M)all_names:#${command[1,3]}*})
    expect "orvanta-cli ${command[1,3]}" "${(j: :)alike}"
    listed=(${(ou)${(f)"$(help_long_options $program $command)"}})
    expect "orvanta-cli $command --" "${(j: :)listed}"
done

(( failures )) && exit 1
print "all completions as expected"
