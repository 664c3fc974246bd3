#!/usr/bin/env bash
# Checks the manual pages: each renders without a single warning from man
# and groff, and names what its program's own help names, so that a command
# or an option added to the program is not left out of its page. Run by
# CTest (the test named manpages); needs man-db and groff-base.
#
#   scripts/check-manpages.sh PROGRAM PAGE [PROGRAM PAGE]...
#
# For a program whose --help lists "Commands:", each command must appear
# in the page as "NAME COMMAND", and each option of the usage lines of
# "NAME COMMAND --help"; otherwise each option its --help names.
set -euo pipefail
failed=0
fail() { echo "check-manpages: $*" >&2; failed=$((failed + 1)); }

# The options a help text names, one a line: "-o" and "--code-page" alike,
# but not the dashes inside words such as "pt-BR".
options_in() {
    grep -oE -- '(^|[^[:alnum:]_-])--?[a-z][a-z-]*' | sed -E 's/^[^-]*//' | sort -u
}

# The page's source as words: roff's minus and font changes taken out.
page_text() {
    sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\%//g' -e 's/\\&//g' -e 's/\\~/ /g' "$1"
}

while (($#)); do
    program="$1" page="${2:?a PROGRAM needs its PAGE}"
    shift 2
    name="$(basename "$program")"
    failed_before=$failed

    # man-db's own pipeline (preconv, tbl, groff) with every warning on;
    # man exits 0 even after warnings, so anything said is a failure.
    warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)" ||
        fail "$page: man failed"
    [ -z "$warnings" ] || fail "$page: man warns:"$'\n'"$warnings"
    warnings="$(groff -man -ww -z "$page" 2>&1)" || fail "$page: groff failed"
    [ -z "$warnings" ] || fail "$page: groff warns:"$'\n'"$warnings"
    head -n 1 "$page" | grep -q "^\.TH ${name^^} 1 " || fail "$page: does not start with .TH ${name^^} 1"

    text="$(page_text "$page")"
    help="$("$program" --help)"
    # A command of two words, such as "memory add", is named so.
    commands="$(sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\( [a-z][a-z-]*\)\?\) .*/\1/p' <<<"$help")"
    if [ -n "$commands" ]; then
        IFS=$'\n'
        for command in $commands; do
            unset IFS
            grep -qF -- "$name $command" <<<"$text" || fail "$page: no \"$name $command\""
            # The usage lines: the command's help up to its first blank line
            # (the help is read to its end: a pipe closed early would stop a
            # long help with SIGPIPE). The command's words are its arguments.
            usage="$("$program" $command --help | sed -n '1,/^$/p')"
            for option in $(options_in <<<"$usage"); do
                grep -qE -- "(^|[^[:alnum:]-])$option([^[:alnum:]-]|$)" <<<"$text" ||
                    fail "$page: \"$name $command\" takes $option, which the page does not name"
            done
        done
    else
        for option in $(options_in <<<"$help"); do
            grep -qE -- "(^|[^[:alnum:]-])$option([^[:alnum:]-]|$)" <<<"$text" ||
                fail "$page: $name takes $option, which the page does not name"
        done
    fi
    ((failed != failed_before)) || echo "check-manpages: $page renders cleanly and names what $name --help names"
done
((failed == 0))
