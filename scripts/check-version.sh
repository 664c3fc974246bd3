#!/usr/bin/env bash
# Checks that everything that states the program's version states the one
# of the CMake project: both programs' --version, the newest release of the
# AppStream metainfo and the upstream version of debian/changelog's first
# entry, which CMake reads into project() and which is read here again on
# its own. Run by CTest (the test named version); what is not given, or a
# changelog that does not exist, is not checked.
#
#   scripts/check-version.sh VERSION [editor PROGRAM] [qrx PROGRAM] [metainfo FILE] [changelog FILE]
set -euo pipefail
version="$1"; shift
failed=0
checked=()
fail() { echo "check-version: $*" >&2; failed=1; }

# What a program prints, line for line; a status other than 0 is a fault.
check_output() {
    local what="$1" expected="$2" out status=0
    shift 2
    out="$("$@" 2>&1)" || status=$?
    if [ "$status" -ne 0 ]; then
        fail "$what: status $status: $out"
    elif [ "$out" != "$expected" ]; then
        fail "$what printed \"$out\", not \"$expected\""
    fi
    checked+=("$what")
}

# The newest release comes first: AppStream lists releases newest first,
# and appstreamcli validate holds a file to that.
metainfo_release() {
    grep -o '<release[[:space:]][^>]*>' "$1" | head -n 1 | sed -n 's/.*[[:space:]]version="\([^"]*\)".*/\1/p'
}

# "name (EPOCH:UPSTREAM-REVISION) distribution; urgency=..." on the first
# line: UPSTREAM is everything before the last "-" (all of it for a native
# package), after the epoch.
changelog_upstream() {
    local full
    full="$(sed -n '1s/^[a-z0-9][a-z0-9.+-]* (\([^) ]*\)) .*/\1/p' "$1")"
    [ -n "$full" ] || return 0
    full="${full#*:}"
    [[ "$full" == *-* ]] && full="${full%-*}"
    echo "$full"
}

while (($#)); do
    key="$1" value="${2:-}"
    shift 2 || { fail "$key needs a value"; break; }
    case "$key" in
        editor)
            check_output "halvorn-translation-editor --version" \
                "Halvorn Mobile Translation Editor $version" env -u DISPLAY -u WAYLAND_DISPLAY "$value" --version ;;
        qrx)
            check_output "qrx --version" "qrx $version" "$value" --version ;;
        metainfo)
            release="$(metainfo_release "$value")"
            [ "$release" = "$version" ] || fail "$value: the newest <release> is \"$release\", not \"$version\""
            checked+=("the metainfo's newest release") ;;
        changelog)
            if [ -f "$value" ]; then
                upstream="$(changelog_upstream "$value")"
                [ "$upstream" = "$version" ] ||
                    fail "$value: the first entry's upstream version is \"$upstream\", not \"$version\" (first line: $(head -n 1 "$value"))"
                checked+=("debian/changelog")
            fi ;;
        *)
            fail "unknown argument $key" ;;
    esac
done
((failed == 0)) || exit 1
((${#checked[@]})) || { echo "check-version: nothing to check" >&2; exit 1; }
echo "check-version: $version in $(IFS=,; echo "${checked[*]}" | sed 's/,/, /g')"
