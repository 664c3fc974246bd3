# bash completion for qrx, the command-line companion of the Halvorn Mobile
# Translation Editor: its commands, each command's options, the values of
# --code-page, --to and --from, and file names with the endings each place
# reads or writes. Needs bash-completion's helpers, which load it.

# The endings of the interchange files of a format (po, csv or xliff), or
# of all three when the format is not named.
_qrx_interchange_endings()
{
    case $1 in
        po) echo 'po|pot' ;;
        csv) echo 'csv' ;;
        xliff) echo 'xlf|xliff' ;;
        *) echo 'po|pot|csv|xlf|xliff' ;;
    esac
}

_qrx()
{
    local cur prev words cword split
    _init_completion -s || return

    local commands='check dump export import new fill memory help'
    if ((cword == 1)); then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi
    local command=${words[1]}
    # memory's commands are two words: memory add, suggest, export, languages.
    local first=2
    if [[ $command == memory ]]; then
        if ((cword == 2)); then
            COMPREPLY=($(compgen -W 'add suggest export languages --help' -- "$cur"))
            return
        fi
        command="memory ${words[2]}"
        first=3
    fi

    # What the command line says so far: the format named by --to or
    # --from, the options given (each takes its value once), and whether
    # "--" has ended the options.
    local i word format='' given=' ' ended=''
    for ((i = first; i < cword; i++)); do
        word=${words[i]}
        [[ $ended ]] && continue
        case $word in
            --) ended=1 ;;
            --to | --from) format=${words[i + 1]-} ;;
            --to=* | --from=*) format=${word#*=} ;;
        esac
        case $word in
            -o | --output | --output=*) given+='-o --output ' ;;
            --?*) given+="${word%%=*} " ;;
        esac
    done

    if [[ ! $ended ]]; then
        case $prev in
            --code-page)
                COMPREPLY=($(compgen -W 'CP1250 CP1251 CP1252 CP1253 CP1254 CP1255 CP1256 CP1257 CP1258 CP874' \
                    -- "$cur"))
                return
                ;;
            --to | --from)
                COMPREPLY=($(compgen -W 'po csv xliff' -- "$cur"))
                return
                ;;
            -o | --output)
                # export writes an interchange file, memory export TMX, import
                # and fill a translation file.
                if [[ $command == export ]]; then
                    _filedir "$(_qrx_interchange_endings "$format")"
                elif [[ $command == "memory export" ]]; then
                    _filedir tmx
                else
                    _filedir qrx
                fi
                return
                ;;
            --base)
                _filedir qrx
                return
                ;;
            --words | --memory)
                _filedir
                return
                ;;
            --suggest)
                # Or a number of seconds.
                COMPREPLY=($(compgen -W 'all none' -- "$cur"))
                return
                ;;
            --spelling)
                # Only "--spelling=DICT" names one: the installed dictionaries.
                if $split; then
                    local dir aff names=()
                    local IFS=:
                    for dir in ${HALVORN_DICTIONARY_PATH:-/usr/share/hunspell}; do
                        for aff in "$dir"/*.aff; do
                            [[ -f $aff ]] && names+=("$(basename "$aff" .aff)")
                        done
                    done
                    unset IFS
                    COMPREPLY=($(compgen -W "${names[*]}" -- "$cur"))
                    return
                fi
                ;;
            --target-language | --language | --author | --limit)
                # Free text.
                return
                ;;
        esac
        $split && return

        if [[ $cur == -* ]]; then
            local options
            case $command in
                check) options='--code-page --strict --consistency --spelling --words --suggest' ;;
                dump) options='--code-page' ;;
                export) options='--code-page --to -o --output --target-language' ;;
                import) options='--code-page -o --output --base --from --use-fuzzy --accept-damage --add-new' ;;
                new) options='--code-page --language --author --force' ;;
                fill) options='--code-page -o --output --language --memory' ;;
                "memory add") options='--code-page --language --memory' ;;
                "memory suggest") options='--code-page --language --limit --memory' ;;
                "memory export") options='--code-page --language -o --output --memory' ;;
                "memory languages") options='--code-page --memory' ;;
                *) return ;;
            esac
            local option offered=()
            for option in $options; do
                [[ $given == *" $option "* ]] || offered+=("$option")
            done
            COMPREPLY=($(compgen -W "${offered[*]} --help" -- "$cur"))
            return
        fi
    fi

    case $command in
        check | dump | export | new | fill)
            _filedir qrx
            ;;
        "memory add")
            _filedir 'qrx|po|pot|xlf|xliff|tmx'
            ;;
        import)
            _filedir "$(_qrx_interchange_endings "$format")"
            ;;
        help)
            ((cword == 2)) && COMPREPLY=($(compgen -W "${commands% help}" -- "$cur"))
            ((cword == 3)) && [[ ${words[2]} == memory ]] &&
                COMPREPLY=($(compgen -W 'add suggest export languages' -- "$cur"))
            ;;
    esac
    # A name that starts with "-" would be taken for an option before "--".
    if [[ ! $ended ]]; then
        local name kept=()
        for name in "${COMPREPLY[@]}"; do
            [[ $name == -* ]] || kept+=("$name")
        done
        COMPREPLY=("${kept[@]}")
    fi
} &&
    complete -F _qrx qrx
