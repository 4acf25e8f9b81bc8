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

# The task names (its Task column) or the project names (its Project column) that "tovrik -t"
# shows for the data directory the command line names, one a line, each once.
# Usage: _tovrik_names task|project
_tovrik_names() {
    local kind=$1 header line start i
    local directory=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            -d) directory=(-d "${COMP_WORDS[i + 1]}") ;;
            --boincdir)
                [[ ${COMP_WORDS[i + 1]} == = ]] && ((i++))
                directory=(-d "${COMP_WORDS[i + 1]}")
                ;;
        esac
    done
    {
        IFS= read -r header || return
        # The table's columns start where its header's words do.
        if [[ $kind == task ]]; then start=${header%%Task*}; else start=${header%%Application*}; fi
        start=${#start}
        while IFS= read -r line; do
            [[ -n $line ]] || break # the counts of -s would follow
            if [[ $kind == task ]]; then
                line=${line:start}
            else
                line=${line:0:start}
                line=${line%"${line##*[! ]}"}
            fi
            printf '%s\n' "$line"
        done
    } < <(tovrik "${directory[@]}" -t 2>/dev/null) | sort -u
}

_tovrik() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local before=
    ((COMP_CWORD > 1)) && before=${COMP_WORDS[COMP_CWORD - 2]}
    local options=(-d --boincdir -p --progress -s --summary -w --window -t --table --json --sort
        --project --interval --metrics --output --history --days --port --password-file --yes
        --status --for -v --version -h --help
        --log -n --lines --follow --since --until --grep --general --log-source --unit
        --journal-dir --journal-file --credit --chart-height --notices --projects --transfers --host --doctor)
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
    elif [[ $prev =~ ^-[pswtvh]*n$ ]]; then
        option=--lines
    elif [[ $prev == --* ]]; then
        option=$(_tovrik_long_option "$prev" "${options[@]}")
    fi
    case $option in
        --boincdir | --journal-dir)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            return 0
            ;;
        --output | --password-file | --journal-file)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return 0
            ;;
        --sort)
            mapfile -t COMPREPLY < <(compgen -W "deadline remaining progress project status task
                received" -- "$cur")
            return 0
            ;;
        --status)
            mapfile -t COMPREPLY < <(compgen -W "new downloading download_failed ready_to_start
                running waiting_to_run suspended project_suspended computing_suspended
                computation_error uploading upload_failed ready_to_report reported aborted" \
                -- "$cur")
            return 0
            ;;
        --log-source)
            mapfile -t COMPREPLY < <(compgen -W "auto file journal" -- "$cur")
            return 0
            ;;
        --lines)
            mapfile -t COMPREPLY < <(compgen -W "all" -- "$cur")
            return 0
            ;;
        --project | --interval | --days | --port | --for | --since | --until | --grep | --unit | --chart-height)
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
        return 0
    fi
    # The operands before the word completed, past the options and their values: the words of
    # an action on the client.
    local takes_value=" --boincdir --sort --project --interval --output --days --port
        --password-file --status --for "
    local operands=() i word long
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word == = ]]; then
            ((i++))
        elif [[ $word == --* ]]; then
            long=$(_tovrik_long_option "$word" "${options[@]}")
            [[ $takes_value == *" $long "* && ${COMP_WORDS[i + 1]-} != = ]] && ((i++))
        elif [[ $word =~ ^-[pswtvh]*d$ ]]; then
            ((i++))
        elif [[ $word != -* ]]; then
            operands+=("$word")
        fi
    done
    local words=
    case ${#operands[@]}:${operands[0]-} in
        0:*) words="task project transfer mode" ;;
        1:task) words="suspend resume abort" ;;
        1:project) words="update suspend resume no-new-tasks allow-new-tasks" ;;
        1:transfer) words="retry" ;;
        1:mode) words="cpu gpu network" ;;
        2:mode) [[ ${operands[1]} == @(cpu|gpu|network) ]] && words="always auto never restore" ;;
        [2-9]:task | [2-9]:project)
            # The names as tovrik shows them, quoted as the shell needs ("Local Test Project").
            [[ ${operands[1]} == @(suspend|resume|abort|update|no-new-tasks|allow-new-tasks) ]] ||
                return 0
            local name
            while IFS= read -r name; do
                [[ $name == "$cur"* ]] && COMPREPLY+=("$(printf '%q' "$name")")
            done < <(_tovrik_names "${operands[0]}")
            return 0
            ;;
    esac
    mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
    return 0
}

complete -F _tovrik tovrik
