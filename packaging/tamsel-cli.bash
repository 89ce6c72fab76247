# bash completion for tamsel-cli

_tamsel_cli() {
    local cur prev words cword
    _init_completion || return

    local command="" word
    for word in "${words[@]:1:cword-1}"; do
        case $word in
            optimise|info) command=$word; break ;;
        esac
    done

    case $prev in
        -o|--output)
            _filedir pdf
            return ;;
        --output-dir)
            _filedir -d
            return ;;
        --files-from)
            _filedir
            return ;;
        -j|--jobs)
            COMPREPLY=($(compgen -W "$(seq 1 "$(nproc 2>/dev/null || echo 4)")" -- "$cur"))
            return ;;
        --object-streams)
            COMPREPLY=($(compgen -W "preserve generate disable" -- "$cur"))
            return ;;
        --images)
            COMPREPLY=($(compgen -W "lossless print ebook screen" -- "$cur"))
            return ;;
        --image-ppi|--jpeg-quality)
            return ;;
    esac

    case $command in
        "")
            COMPREPLY=($(compgen -W "optimise info --version -h --help" -- "$cur"))
            ;;
        optimise)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "-o --output --output-dir -r --recursive --files-from
                    -0 --null --skip-existing --force -j --jobs --quiet --json
                    --object-streams --max --linearize --no-linearize --images --image-ppi
                    --jpeg-quality --allow-signed --keep-metadata --repair --keep-fonts
                    --baseline-jpeg --decrypt --password --password-fd -h --help" -- "$cur"))
            elif [[ " ${words[*]} " == *" -r "* || " ${words[*]} " == *" --recursive "* ]]; then
                _filedir
            else
                _filedir pdf
            fi
            ;;
        info)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "--json --repair --password --password-fd -h --help" -- "$cur"))
            else
                _filedir pdf
            fi
            ;;
    esac
} &&
    complete -F _tamsel_cli tamsel-cli
