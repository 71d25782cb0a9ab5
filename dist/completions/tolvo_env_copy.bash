# bash completion for tolvo_env_copy                      -*- shell-script -*-
#
# Self-contained: works with or without the bash-completion package. Install
# as share/bash-completion/completions/tolvo_env_copy (loaded on demand), or
# source it from ~/.bashrc.

_tolvo_env_copy() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # Prefix to put back in front of each reply when the option and its value
    # share one word, as in "--format=js" with "=" not among COMP_WORDBREAKS.
    local lead= i

    # With "=" in COMP_WORDBREAKS (the default), "--format=js" arrives as the
    # three words "--format", "=", "js".
    if [[ $cur == = && $prev == --* ]]; then
        cur=
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $cur == --*=* ]]; then
        prev=${cur%%=*}
        lead=$prev=
        cur=${cur#*=}
    fi

    local IFS=$'\n'
    case $prev in
        --source | --target | --repo)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -d -- "$cur"))
            ;;
        --location)
            # A location is a directory or a single file inside the worktree.
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
            ;;
        --locations-json)
            # A JSON array typed by hand; nothing sensible to offer.
            COMPREPLY=()
            ;;
        --format)
            COMPREPLY=($(compgen -W $'text\njson\nboolean' -- "$cur"))
            ;;
        *)
            # Offer only the options not yet given; --location may repeat.
            local opts=() word used
            for word in --source --target --repo --location --locations-json \
                --format --quiet -h --help -V --version; do
                used=
                if [[ $word != --location ]]; then
                    for ((i = 1; i < COMP_CWORD; i++)); do
                        if [[ ${COMP_WORDS[i]} == "$word" ]]; then
                            used=1
                            break
                        fi
                    done
                fi
                [[ $used ]] || opts+=("$word")
            done
            COMPREPLY=($(compgen -W "${opts[*]}" -- "$cur"))
            ;;
    esac

    if [[ $lead ]]; then
        for i in "${!COMPREPLY[@]}"; do
            COMPREPLY[i]=$lead${COMPREPLY[i]}
        done
    fi
    return 0
}
complete -F _tolvo_env_copy tolvo_env_copy
