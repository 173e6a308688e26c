# bash completion for nocto                                  -*- shell-script -*-
# Installed as share/bash-completion/completions/nocto, where bash-completion's
# loader finds it; it uses that package's helpers.

_nocto()
{
    local cur prev words cword split
    # -n : keeps a clock time ("14:30") one word although ':' breaks words in
    # bash; -s splits "--time=14:30" into the option and its value.
    _init_completion -s -n : || return

    case $prev in
        -t | --time)
            # A few examples: at once, in 30 minutes, a clock time.
            COMPREPLY=($(compgen -W '0 30 14:30' -- "$cur"))
            # Readline replaces only what follows the last ':' of the word.
            __ltrim_colon_completions "$cur"
            return
            ;;
        -a | --action)
            COMPREPLY=($(compgen -W 'hibernate sleep shutdown restart logoff lock' -- "$cur"))
            return
            ;;
        --after)
            # The names of the running processes, then their ids.
            local names ids
            names=$(command ps -e -o comm= 2>/dev/null | sort -u)
            ids=$(command ps -e -o pid= 2>/dev/null)
            local IFS=$'\n'
            COMPREPLY=($(compgen -W "$names" -- "$cur") $(compgen -W "${ids// /}" -- "$cur"))
            return
            ;;
        --postpone)
            # A number of minutes, then optionally a process id.
            return
            ;;
    esac
    $split && return

    # An option already given is not offered again, in either spelling; a
    # bundle such as -At30 gives each of its letters up to the one that takes
    # a value.
    local -A given=()
    local word letters i
    for word in "${words[@]:1:cword-1}"; do
        case $word in
            --) return ;;
            --*) given[${word%%=*}]=1 ;;
            -?*)
                letters=${word#-}
                for ((i = 0; i < ${#letters}; i++)); do
                    given[-${letters:i:1}]=1
                    [[ ${letters:i:1} == [ta] ]] && break
                done
                ;;
        esac
    done
    # The commands that steer a running countdown stand alone: offered only
    # on an empty command line, and after --status only --json.
    if [[ ${given[--status]-} && ! ${given[--json]-} ]]; then
        COMPREPLY=($(compgen -W '--json' -- "$cur"))
        return
    fi
    for word in --status --json --cancel --postpone --version; do
        [[ ${given[$word]-} ]] && return
    done
    local -a options=()
    local long short
    # --after has no short form and may be given again.
    for long in --time:-t --action:-a --ascii:-A --flush:-f --after: --help:-h; do
        short=${long#*:} long=${long%:*}
        [[ $long != --after && (${given[$long]-} || ${given[$short]-}) ]] && continue
        options+=("$long")
        [[ $cur == -* && $short ]] && options+=("$short")
    done
    ((${#given[@]} == 0)) && options+=(--status --cancel --postpone --version)
    # Long options first, then the short ones, in the order of the help.
    local -a sorted=()
    for word in "${options[@]}"; do [[ $word == --* ]] && sorted+=("$word"); done
    for word in "${options[@]}"; do [[ $word != --* ]] && sorted+=("$word"); done
    COMPREPLY=($(compgen -W '${sorted[*]}' -- "$cur"))
} &&
    complete -F _nocto nocto nocto.exe
