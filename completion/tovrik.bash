# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for tovrik. Needs only bash itself, not the bash-completion helpers.

# The long option among the options that a word names, whole or shortened as long as only one
# of them begins with it (as the program's option parser takes it); nothing when none or
# several do. Usage: _tovrik_long_option WORD OPTION...
_tovrik_long_option() {
    local word=$1 option found=
    shift
    for option in "$@"; do
        [[ $option == --* ]] || continue
        if [[ $option == "$word" ]]; then
            echo "$option"
            return
        fi
        if [[ $option == "$word"* ]]; then
            [[ -n $found ]] && return
            found=$option
        fi
    done
    echo "$found"
}

_tovrik() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local before=
    ((COMP_CWORD > 1)) && before=${COMP_WORDS[COMP_CWORD - 2]}
    local options=(-d --boincdir -p --progress -s --summary -w --window -t --table --json --sort
        --project --interval --metrics --output --history --days --projects --transfers --host -v
        --version -h --help)
    COMPREPLY=()

    # The option whose value is being completed: the word before, a "-d" at the end of a group
    # of flags ("-pd"), or the word before "=": bash splits "--sort=KEY" into "--sort", "=" and
    # the value.
    local option=
    if [[ $prev == = && $before == --* ]]; then
        option=$(_tovrik_long_option "$before" "${options[@]}")
    elif [[ $cur == = && $prev == --* ]]; then
        option=$(_tovrik_long_option "$prev" "${options[@]}")
        cur=
    elif [[ $prev =~ ^-[pswtvh]*d$ ]]; then
        option=--boincdir
    elif [[ $prev == --* ]]; then
        option=$(_tovrik_long_option "$prev" "${options[@]}")
    fi
    case $option in
        --boincdir)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            return 0
            ;;
        --output)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return 0
            ;;
        --sort)
            mapfile -t COMPREPLY < <(compgen -W "deadline remaining progress project status task
                received" -- "$cur")
            return 0
            ;;
        --project | --interval | --days)
            return 0 # a text or a number of the user's own
            ;;
    esac
    # "-dDIR": the directory joined to the option.
    if [[ $cur == -d?* ]]; then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -P -d -- "${cur#-d}")
        return 0
    fi
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "${options[*]}" -- "$cur")
    fi
    return 0
}

complete -F _tovrik tovrik
