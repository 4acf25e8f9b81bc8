#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Calls the completion function as bash would for a table of command lines and compares the
# proposed words. Usage: completion_test.sh [completion file]
set -uo pipefail
source "${1:-$(dirname "$0")/tovrik.bash}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/boinc one" "$scratch/boinc-two" "$scratch/other"
touch "$scratch/boinc-file"
cd "$scratch" || exit 1

failures=0
# check "expected words, sorted, space-joined" word...: the words of the command line, the last
# being the one completed.
check() {
    local expected=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _tovrik
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' ')
    if [[ $got != "$expected" ]]; then
        echo "FAIL: tovrik ${*:2}: expected [$expected], got [$got]"
        failures=$((failures + 1))
    fi
}

check "--boincdir" tovrik --bo
check "--sort --summary" tovrik --s
check "--summary" tovrik --su
check "--boincdir --days --help --history --host --interval --json --metrics --output --progress --project --projects --sort --summary --table --transfers --version --window -d -h -p -s -t -v -w" tovrik -
check "--help --history --host" tovrik --h
check "--help" tovrik --he
check "" tovrik -p --zz
check "boinc one boinc-two" tovrik -d boinc
check "boinc one boinc-two other" tovrik -p -d ""
check "boinc-two" tovrik --boincdir boinc-
check "boinc-two" tovrik --boinc boinc-
check "other" tovrik --boincdir = o
check "boinc one boinc-two other" tovrik --boincdir =
check "-dboinc one -dboinc-two" tovrik -dboinc
# No words but options: an operand is ignored by tovrik.
check "" tovrik boinc

# Every long option of the program is offered.
check "--boincdir --days --help --history --host --interval --json --metrics --output --progress --project --projects --sort --summary --table --transfers --version --window" tovrik --

# The keys of --sort, after the option whole or shortened, after a space or "=".
keys="deadline progress project received remaining status task"
check "$keys" tovrik --sort ""
check "progress project" tovrik --so pro
check "received remaining" tovrik -t --sort = re
check "deadline" tovrik --sort = de
check "status" tovrik --sor s
# --output takes any file, --boincdir only directories; a group of flags may end in -d.
check "boinc one boinc-file boinc-two" tovrik --metrics --output boinc
check "boinc one boinc-two" tovrik -pd boinc
# A text or a number of the user's own, which may begin with "-": nothing to propose, not even
# the options.
check "" tovrik --project -
check "" tovrik --interval -
check "" tovrik --history --days = -
check "" tovrik --sort -
# An ambiguous shortening names no option: its next word is no value of either.
check "" tovrik --pro boinc

if ((failures)); then
    echo "$failures completion case(s) failed"
    exit 1
fi
echo "all completion cases passed"
