#!/usr/bin/env bash
# Checks qrx's bash completion by calling it as bash-completion would, with
# COMP_WORDS and COMP_CWORD set for a command line whose cursor is at its
# end, in a folder of files of every kind that qrx reads and writes. Run by
# CTest (the test named completion); needs bash-completion.
#
#   scripts/check-completion.sh COMPLETION QRX
#
# QRX is the built program: what its own help names (every command, and
# every option of each command's usage lines) must be offered too, so that
# the completion follows the program.
set -euo pipefail
completion="$(realpath "$1")" qrx="$(realpath "$2")"
helpers="$(pkg-config --variable=datadir bash-completion 2>/dev/null || echo /usr/share)/bash-completion/bash_completion"
[ -f "$helpers" ] || { echo "check-completion: no $helpers (bash-completion)" >&2; exit 1; }
# bash-completion's helpers are written for an interactive shell: they
# expect unset variables and failing commands to pass.
set +eu +o pipefail
source "$helpers"
source "$completion"
[[ "$(complete -p qrx)" == "complete -F _qrx qrx" ]] || { echo "check-completion: qrx has no completion" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir sub empty
touch de.qrx FR.QRX de.po template.pot de.csv de.xlf de.xliff de.tmx notes.txt de.qrx.bak -- -draft.qrx sub/a.csv sub/b.po

# The completions of LINE, sorted, one a line. The words are split as
# readline splits them: at spaces, and "=" a word of its own.
complete_line() {
    local line="$1"
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMP_WORDS=()
    local word
    for word in $line; do
        if [[ $word == *=* ]]; then
            COMP_WORDS+=("${word%%=*}" "=" "${word#*=}")
        else
            COMP_WORDS+=("$word")
        fi
    done
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _qrx qrx "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

failed=0
expect() {
    local line="$1" expected got
    expected="$(tr ' ' '\n' <<<"$2" | sed '/^$/d' | LC_ALL=C sort)"
    got="$(complete_line "$line")"
    if [ "$got" != "$expected" ]; then
        echo "check-completion: \"$line\": expected [$(echo $expected)], got [$(echo $got)]" >&2
        failed=$((failed + 1))
    fi
}

# The line (the cursor after its last character) and every completion it
# must give, no more. Folders come with file names, to go into. A name
# that starts with "-" is offered where it can't be taken for an option:
# after "--", and as an option's value.
expect 'qrx '                                  'check dump export import new fill memory help --help --version'
expect 'qrx ex'                                'export'
expect 'qrx help '                             'check dump export import new fill memory'
expect 'qrx help memory '                      'add suggest export languages'
expect 'qrx memory '                           'add suggest export languages --help'
expect 'qrx memory add '                       'de.qrx FR.QRX de.po template.pot de.xlf de.xliff de.tmx sub empty'
expect 'qrx memory add de.po --'               '--code-page --language --memory --help'
expect 'qrx memory suggest x --'               '--code-page --language --limit --memory --help'
expect 'qrx memory export --language de -o '   'de.tmx sub empty'
expect 'qrx memory languages --memory '        '-draft.qrx de.qrx FR.QRX de.po template.pot de.csv de.xlf de.xliff de.tmx notes.txt de.qrx.bak sub empty'
expect 'qrx fill de.qrx -'                     '-o --output --code-page --language --memory --help'
expect 'qrx check -'                           '--code-page --strict --consistency --spelling --words --suggest --help'
expect 'qrx check --spelling --suggest '       'all none'
expect 'qrx check --spelling --suggest=n'      'none'
expect 'qrx check '                            'de.qrx FR.QRX sub empty'
expect 'qrx check de.qrx F'                    'FR.QRX'
expect 'qrx check -- '                         'de.qrx FR.QRX -draft.qrx sub empty'
expect 'qrx check -- -'                        '-draft.qrx'
expect 'qrx dump --code-page CP125'            'CP1250 CP1251 CP1252 CP1253 CP1254 CP1255 CP1256 CP1257 CP1258'
expect 'qrx dump --code-page=CP87'             'CP874'
expect 'qrx export de.qrx --to '               'po csv xliff'
expect 'qrx export de.qrx --to=x'              'xliff'
expect 'qrx export de.qrx -o '                 'de.po template.pot de.csv de.xlf de.xliff sub empty'
expect 'qrx export de.qrx --to po -o '         'de.po template.pot sub empty'
expect 'qrx export de.qrx --to=xliff --output ' 'de.xlf de.xliff sub empty'
expect 'qrx export de.qrx --to csv -o sub/'    'sub/a.csv'
expect 'qrx export de.qrx -o de.po --'         '--code-page --to --target-language --help'
expect 'qrx export de.qrx --target-language '  ''
expect 'qrx import '                           'de.po template.pot de.csv de.xlf de.xliff sub empty'
expect 'qrx import --from csv '                'de.csv sub empty'
expect 'qrx import de.po -o '                  'de.qrx FR.QRX -draft.qrx sub empty'
expect 'qrx import de.po --base '              'de.qrx FR.QRX -draft.qrx sub empty'
expect 'qrx import de.po -o de.qrx --'         '--code-page --base --from --use-fuzzy --accept-damage --add-new --help'
expect 'qrx new '                              'de.qrx FR.QRX sub empty'
expect 'qrx new de.qrx --'                     '--code-page --language --author --force --help'
expect 'qrx new de.qrx --author '              ''
expect 'qrx frobnicate '                       ''

# --spelling=DICT offers the dictionaries of the dictionary folders.
dictionaries="$(mktemp -d)"
touch "$dictionaries"/{de_DE,de_AT,en_US}.{aff,dic}
HALVORN_DICTIONARY_PATH="/nonexistent:$dictionaries"
export HALVORN_DICTIONARY_PATH
expect 'qrx check --spelling=de'               'de_AT de_DE'
expect 'qrx check --spelling=en_US --words de.p' 'de.po'
unset HALVORN_DICTIONARY_PATH
rm -rf "$dictionaries"

# Everything the program's help names is offered.
offered_commands="$(complete_line 'qrx ')"
# A command of two words, such as "memory add", is named so in the help;
# its first word alone is offered first.
commands="$("$qrx" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\( [a-z][a-z-]*\)\?\) .*/\1/p' | sed 's/ [A-Z].*//')"
IFS=$'\n'
for command in $commands; do
    unset IFS
    grep -qx -- "${command%% *}" <<<"$offered_commands" || {
        echo "check-completion: qrx --help names the command $command, which is not offered" >&2
        failed=$((failed + 1))
    }
    offered="$(complete_line "qrx $command -")"
    for option in $("$qrx" $command --help | sed '/^$/q' |
                    grep -oE -- '(^|[^[:alnum:]_-])--?[a-z][a-z-]*' | sed -E 's/^[^-]*//' | sort -u); do
        grep -qx -- "$option" <<<"$offered" || {
            echo "check-completion: qrx $command takes $option, which is not offered" >&2
            failed=$((failed + 1))
        }
    done
done
((failed == 0)) || exit 1
echo "check-completion: qrx's completion gives what each command line asks for"
