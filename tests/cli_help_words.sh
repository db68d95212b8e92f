# SPDX-License-Identifier: MIT
# The words orvanta-cli's --help offers, one a line, for the tests that hold
# the completion files and the man page to them (sourced by bash and zsh).
#   help_commands PROGRAM           the commands, in the order of the help
#   help_formats PROGRAM            the names export --format takes
#   help_long_options PROGRAM CMD   the long options of CMD

help_commands() {
    "$1" --help | sed -n '/^Subcommands:/,/^$/p' | sed -n 's/^  \([a-z][a-z-]*\)  .*/\1/p'
}

help_formats() {
    "$1" export --help | sed -n 's/.*--format FORMAT:{\([^}]*\)}.*/\1/p' | tr ',' '\n'
}

help_long_options() {
    "$1" "$2" --help | grep -oE '^ +(-[a-zA-Z0-9],)?--[a-z-]+' | grep -oE -- '--[a-z-]+'
}
