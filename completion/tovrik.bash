# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for tovrik. Needs only bash itself, not the bash-completion helpers.

_tovrik() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local before=
    ((COMP_CWORD > 1)) && before=${COMP_WORDS[COMP_CWORD - 2]}
    local options="-d --boincdir -p --progress -s --summary -w --window --json -v --version
        -h --help"
    COMPREPLY=()

    # The word after -d, after --boincdir or any unambiguous shortening of it (--b...), and
    # after "--boincdir=", which bash splits into "--boincdir", "=" and the directory.
    local wants_dir=0
    if [[ $prev == -d ]] || [[ $prev == --b* && --boincdir == "$prev"* ]]; then
        if [[ $cur == = ]]; then cur=; fi
        wants_dir=1
    elif [[ $prev == = && $before == --b* && --boincdir == "$before"* ]]; then
        wants_dir=1
    fi
    if ((wants_dir)); then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        return 0
    fi
    # "-dDIR": the directory joined to the option.
    if [[ $cur == -d?* ]]; then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -P -d -- "${cur#-d}")
        return 0
    fi
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    fi
    return 0
}

complete -F _tovrik tovrik
