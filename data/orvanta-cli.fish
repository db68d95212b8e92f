# SPDX-License-Identifier: MIT
# fish completion for orvanta-cli

set -l commands search info list export cursor-theme places
complete -c orvanta-cli -f
complete -c orvanta-cli -n "not __fish_seen_subcommand_from $commands" -l help -d 'Print the help and exit'
complete -c orvanta-cli -n "not __fish_seen_subcommand_from $commands" -l version -d 'Print the version and exit'
complete -c orvanta-cli -n "not __fish_seen_subcommand_from $commands" -a search -d 'Find the files with icons under a folder'
complete -c orvanta-cli -n "not __fish_seen_subcommand_from $commands" -a info -d 'Describe files: kind, icon count, description'
complete -c orvanta-cli -n "not __fish_seen_subcommand_from $commands" -a list -d 'List the icons of a file'
complete -c orvanta-cli -n "not __fish_seen_subcommand_from $commands" -a export -d 'Write icons to .bmp, .ico or .png files'
complete -c orvanta-cli -n "not __fish_seen_subcommand_from $commands" -a cursor-theme -d 'Make an X cursor theme of a Windows cursor scheme'
complete -c orvanta-cli -n "not __fish_seen_subcommand_from $commands" -a places -d 'Where Windows programs are kept'

# What every command takes.
complete -c orvanta-cli -n "__fish_seen_subcommand_from $commands" -l help -d 'Print the help of the command'
complete -c orvanta-cli -n "__fish_seen_subcommand_from search info list export places" -s 0 -l null -d 'End each record with a NUL byte'
complete -c orvanta-cli -n "__fish_seen_subcommand_from search info list places" -l json -d 'Print JSON'
complete -c orvanta-cli -n "__fish_seen_subcommand_from search info list" -l json-lines -d 'Print one JSON object a line'
complete -c orvanta-cli -n "__fish_seen_subcommand_from search export" -s q -l quiet -d 'No progress'
complete -c orvanta-cli -n "__fish_seen_subcommand_from info list export" -l files-from -r -F -d 'Read the names from a file (- for standard input)'
complete -c orvanta-cli -n "__fish_seen_subcommand_from info" -l identity -d 'Add each file\'s device, inode, size and times (JSON)'

# search FOLDER
complete -c orvanta-cli -n "__fish_seen_subcommand_from search" -a "(__fish_complete_directories)"
complete -c orvanta-cli -n "__fish_seen_subcommand_from search" -s t -l type -x -a 'exe dll icl' -d 'File type'
complete -c orvanta-cli -n "__fish_seen_subcommand_from search" -s r -l recursive -d 'Search the subfolders too'
complete -c orvanta-cli -n "__fish_seen_subcommand_from search" -l hidden -d 'Also enter folders whose names start with a dot'
complete -c orvanta-cli -n "__fish_seen_subcommand_from search" -l unsorted -d 'Print each file as the walk finds it'
complete -c orvanta-cli -n "__fish_seen_subcommand_from search" -s j -l jobs -x -d 'Threads that walk and read'
complete -c orvanta-cli -n "__fish_seen_subcommand_from search" -l no-cache -d 'Probe every file, without the cache of earlier searches'

# info, list, export FILE...
complete -c orvanta-cli -n "__fish_seen_subcommand_from info list export" -F
complete -c orvanta-cli -n "__fish_seen_subcommand_from list" -l cursors -d 'List the cursors (and .cur and .ani files)'
complete -c orvanta-cli -n "__fish_seen_subcommand_from export" -s f -l format -x -a 'bmp ico png ico-original original xcursor' -d 'Format'
complete -c orvanta-cli -n "__fish_seen_subcommand_from export" -l cursors -d 'The cursors instead of the icons (and .cur and .ani files)'
complete -c orvanta-cli -n "__fish_seen_subcommand_from export" -s o -l out -x -a "(__fish_complete_directories)" -d 'Existing folder to write into'
complete -c orvanta-cli -n "__fish_seen_subcommand_from export" -l to -r -F -d 'Write one icon to exactly PATH (-: standard output)'
complete -c orvanta-cli -n "__fish_seen_subcommand_from export" -s a -l all -d 'Every icon of each file'
complete -c orvanta-cli -n "__fish_seen_subcommand_from export" -s i -l index -x -d 'An icon to write (0 first)'
complete -c orvanta-cli -n "__fish_seen_subcommand_from export" -l id -x -d 'The icon with this resource id'
complete -c orvanta-cli -n "__fish_seen_subcommand_from export" -l name -x -d 'The icon with this resource name'
complete -c orvanta-cli -n "__fish_seen_subcommand_from export" -l lang -x -d 'The language of the icon'
complete -c orvanta-cli -n "__fish_seen_subcommand_from export" -s s -l size -x -a 'all 16 24 32 48 64 128 256' -d 'png only: all, or a side'
complete -c orvanta-cli -n "__fish_seen_subcommand_from export" -s j -l jobs -x -d 'Threads that make the pictures'

# cursor-theme --out DIR FOLDER
complete -c orvanta-cli -n "__fish_seen_subcommand_from cursor-theme" -a "(__fish_complete_directories)"
complete -c orvanta-cli -n "__fish_seen_subcommand_from cursor-theme" -l name -x -d "The theme's name"
complete -c orvanta-cli -n "__fish_seen_subcommand_from cursor-theme" -l out -x -a "(__fish_complete_directories)" -d "The folder the theme's folder is made in"
complete -c orvanta-cli -n "__fish_seen_subcommand_from cursor-theme" -l inherits -x -d "The theme the other cursor names come from"
