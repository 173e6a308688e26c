# bash completion for nocto                                  -*- shell-script -*-
# Installed as share/bash-completion/completions/nocto.

_nocto()
{
    local cword=$COMP_CWORD
    local cur=${COMP_WORDS[cword]}
    # bash splits words at ':' and '=' (COMP_WORDBREAKS): "14:3" arrives as
    # "14" ":" "3", "--time=3" as "--time" "=" "3". Join the pieces of a
    # clock time back into one word, and find the option a value belongs to.
    local word=$cur i=$cword
    while ((i > 1)) && [[ $word == :* || ${COMP_WORDS[i - 1]} == : ]]; do
        word=${COMP_WORDS[i - 1]}$word
        ((i--))
    done
    [[ $word == "=" ]] && word=
    local option=${COMP_WORDS[i - 1]}
    [[ $option == "=" ]] && option=${COMP_WORDS[i - 2]}

    local -a candidates
    case $option in
        -t | --time)
            # A few examples: at once, in 30 minutes, a clock time.
            candidates=(0 30 14:30)
            ;;
        -a | --action)
            candidates=(hibernate sleep shutdown restart logoff lock)
            ;;
        *)
            candidates=(--time --action --ascii --flush --help -t -a -A -f -h)
            [[ $word == -* ]] || candidates=(--time --action --ascii --flush --help)
            ;;
    esac

    COMPREPLY=()
    local candidate prefix=${word%"$cur"}
    for candidate in "${candidates[@]}"; do
        if [[ $candidate == "$word"* ]]; then
            # Only the last piece of a split word is replaced.
            COMPREPLY+=("${candidate#"$prefix"}")
        fi
    done
} &&
    complete -F _nocto nocto nocto.exe
