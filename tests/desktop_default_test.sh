#!/bin/sh
# SPDX-License-Identifier: MIT
# What GIO (GNOME's file managers, and any program that asks it) opens a
# Windows program with, and offers to open it with, once Orvanta's desktop
# entry and MIME package are installed beside a program that runs such files
# (Wine's own wine.desktop, or a bottle manager's entry): asked with
# `gio mime` under scratch XDG folders, each indexed as the system indexes
# them (update-desktop-database, update-mime-database).
#   desktop_default_test.sh ENTRY.desktop PACKAGE.xml
set -u
entry=$1
package=$2
type=application/x-ms-dos-executable
id=$(basename "$entry")
failures=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# A program that runs Windows programs, as its package installs it.
runner() { # folder id
    mkdir -p "$1"
    printf '[Desktop Entry]\nType=Application\nName=Runner\nExec=env %s %%f\nMimeType=%s;application/x-msi;\nNoDisplay=true\n' \
        "$2" "$type" >"$1/$2"
}

# Orvanta's entry and package in share/, as `cmake --install` puts them.
install_orvanta() { # share folder
    mkdir -p "$1/applications" "$1/mime/packages"
    # Exec must name a program on the PATH for GIO to list the entry.
    sed 's/^Exec=orvanta /Exec=env /; s/^TryExec=.*//' "$entry" >"$1/applications/$id"
    cp "$package" "$1/mime/packages/"
}

# gio mime's answer for the type: the default, then each registered entry.
ask() { # XDG_DATA_DIRS
    for folder in $(echo "$1" | tr ':' ' '); do
        [ -d "$folder/applications" ] && update-desktop-database -q "$folder/applications"
        [ -d "$folder/mime/packages" ] && update-mime-database "$folder/mime" >/dev/null 2>&1
    done
    env -i PATH=/usr/bin:/bin HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/data" \
        XDG_CONFIG_HOME="$scratch/home/config" XDG_CONFIG_DIRS="$scratch/etc" XDG_DATA_DIRS="$1" \
        gio mime "$type" | awk '
            /^Default application/ { sub(/.*: /, ""); print "default " $0 }
            /^Registered applications/ { listing = 1; next }
            /^[^\t]/ { listing = 0 }
            listing { sub(/^\t/, ""); print "registered " $0 }'
}

check() { # case, XDG_DATA_DIRS, expected default
    answer=$(ask "$2")
    echo "$answer" | grep -qx "default $3" || fail "$1: the default is not $3: $answer"
    echo "$answer" | grep -qx "registered $id" || fail "$1: $id is not offered: $answer"
}

# Orvanta in /usr/local (earlier in the search path), the runner in /usr.
install_orvanta "$scratch/local"
runner "$scratch/usr/applications" wine.desktop
check "wine.desktop in a later folder" "$scratch/local:$scratch/usr:/usr/share" wine.desktop

# Both in one folder, the runner's id sorting before Orvanta's and after it.
install_orvanta "$scratch/one"
runner "$scratch/one/applications" wine.desktop
check "wine.desktop in the same folder" "$scratch/one:/usr/share" wine.desktop
install_orvanta "$scratch/two"
runner "$scratch/two/applications" com.usebottles.bottles.desktop
check "a bottle manager in the same folder" "$scratch/two:/usr/share" com.usebottles.bottles.desktop

# With nothing that runs them, Orvanta opens them: nothing is taken from anyone.
install_orvanta "$scratch/alone"
check "no runner" "$scratch/alone:/usr/share" "$id"

# The menu entry names no executable type itself.
grep -q "^MimeType=.*$type" "$entry" && fail "$id lists $type in MimeType="

[ "$failures" -eq 0 ] && echo "all cases passed"
exit "$failures"
