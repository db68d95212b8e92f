#!/bin/sh
# SPDX-License-Identifier: MIT
# The project's identity settings as a packager gives them to CMake
# (data/Identity.cmake, run alone): an id that is not reverse DNS, or one and
# an address under a domain reserved for examples, is refused; the others
# give desktop files named after the id that desktop-file-validate and
# appstreamcli take, with a <url> for each address set and none for one unset.
#   identity_test.sh IDENTITY.cmake [CMAKE]
set -u
script=$1
cmake=${2:-cmake}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# configure NAME SETTING... : 0 when CMake took the settings; the files in $scratch/NAME.
configure() {
    name=$1
    shift
    mkdir -p "$scratch/$name"
    "$cmake" "$@" -DORVANTA_IDENTITY_OUT="$scratch/$name" -P "$script" >"$scratch/$name.log" 2>&1
}

# Refused, with the setting named in the message.
while IFS='|' read -r name setting value; do
    [ -n "$name" ] || continue
    case $setting in
    ORVANTA_APP_ID) set -- -DORVANTA_APP_ID="$value" ;;
    *) set -- -DORVANTA_APP_ID=io.github.orvanta.orvanta -D"$setting=$value" ;;
    esac
    if configure "$name" "$@"; then
        fail "$name: $setting=$value was taken"
    elif ! grep -q "$setting" "$scratch/$name.log"; then
        fail "$name: the refusal does not name $setting: $(cat "$scratch/$name.log")"
    fi
done <<'CASES'
org.example|ORVANTA_APP_ID|org.example.orvanta
com.example upper case|ORVANTA_APP_ID|com.Example.Orvanta
net.example deeper|ORVANTA_APP_ID|net.example.tools.orvanta
.invalid top level|ORVANTA_APP_ID|invalid.orvanta.app
two elements|ORVANTA_APP_ID|io.orvanta
a hyphen|ORVANTA_APP_ID|io.github.orvanta-app.orvanta
an element starting with a digit|ORVANTA_APP_ID|io.github.2orvanta.orvanta
an empty element|ORVANTA_APP_ID|io..orvanta.orvanta
empty|ORVANTA_APP_ID|
example.org home page|ORVANTA_HOMEPAGE_URL|https://example.org/orvanta
example.com host|ORVANTA_HOMEPAGE_URL|https://orvanta.example.com
home page not a web address|ORVANTA_HOMEPAGE_URL|orvanta.github.io
example.net bug tracker|ORVANTA_BUGTRACKER_URL|http://www.example.net:8080/issues
bug tracker with a quote|ORVANTA_BUGTRACKER_URL|https://orvanta.github.io/"x
.test e-mail|ORVANTA_CONTACT_EMAIL|orvanta@mail.test
example.com e-mail|ORVANTA_CONTACT_EMAIL|orvanta@example.com
not an e-mail|ORVANTA_CONTACT_EMAIL|orvanta
CASES

# Taken: the files validate, each address set is a link, one unset none.
check_taken() { # name id homepage bugtracker
    dir="$scratch/$1"
    lower=$(echo "$2" | tr 'A-Z' 'a-z')
    for f in "$2.desktop" "$2.metainfo.xml" "$2.xml" "$2.thumbnailer"; do
        [ -f "$dir/$f" ] || fail "$1: no $f"
    done
    desktop-file-validate "$dir/$2.desktop" >"$dir/desktop.log" 2>&1 || fail "$1: $(cat "$dir/desktop.log")"
    appstreamcli validate --no-net --pedantic "$dir/$2.metainfo.xml" >"$dir/appstream.log" 2>&1 ||
        fail "$1: $(cat "$dir/appstream.log")"
    grep -qx "Icon=$2" "$dir/$2.desktop" || fail "$1: Icon= is not $2"
    grep -qx "MimeType=application/x-$lower.icon-file;" "$dir/$2.desktop" || fail "$1: MimeType"
    grep -q "type=\"application/x-$lower.icon-file\"" "$dir/$2.xml" || fail "$1: the MIME package's type"
    for pair in "homepage $3" "bugtracker $4"; do
        set -- $pair
        count=$(grep -c "<url type=\"$1\">" "$dir"/*.metainfo.xml)
        if [ -n "${2-}" ]; then
            [ "$count" -eq 1 ] || fail "$name: no $1 link"
        else
            [ "$count" -eq 0 ] || fail "$name: a $1 link that was not set"
        fi
    done
}
name=default
configure $name -DORVANTA_APP_ID=io.github.orvanta.orvanta || fail "$name: $(cat "$scratch/$name.log")"
check_taken $name io.github.orvanta.orvanta "" ""
name=all-set
configure $name -DORVANTA_APP_ID=io.github.someone.Orvanta -DORVANTA_HOMEPAGE_URL="https://someone.github.io/orvanta/?a=1&b=2" \
    -DORVANTA_BUGTRACKER_URL=https://github.com/someone/orvanta/issues -DORVANTA_CONTACT_EMAIL=orvanta@someone.dev ||
    fail "$name: $(cat "$scratch/$name.log")"
check_taken $name io.github.someone.Orvanta x x
grep -q '?a=1&amp;b=2</url>' "$scratch/$name"/*.metainfo.xml || fail "$name: the home page's & is not escaped"
name=tracker-only
configure $name -DORVANTA_APP_ID=org.kde_like.orvanta -DORVANTA_BUGTRACKER_URL=https://bugs.someone.dev/ ||
    fail "$name: $(cat "$scratch/$name.log")"
check_taken $name org.kde_like.orvanta "" x

[ $failures -eq 0 ] || exit 1
echo "identity settings: refused and taken as they should be"
