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
check "--since --sort --status --summary" tovrik --s
check "--summary" tovrik --su
check "--boincdir --chart-height --credit --days --doctor --follow --for --general --grep --help --history --host --interval --journal-dir --journal-file --json --lines --log --log-source --metrics --notices --output --password-file --port --progress --project --projects --since --sort --status --summary --table --transfers --unit --until --version --window --yes -d -h -n -p -s -t -v -w" tovrik -
check "--help --history --host" tovrik --h
check "--days --doctor" tovrik --d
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
check "--boincdir --chart-height --credit --days --doctor --follow --for --general --grep --help --history --host --interval --journal-dir --journal-file --json --lines --log --log-source --metrics --notices --output --password-file --port --progress --project --projects --since --sort --status --summary --table --transfers --unit --until --version --window --yes" tovrik --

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
# The event log's options: sources, directories and files of journals, -n's "all".
check "auto file journal" tovrik --log --log-source = ""
check "journal" tovrik --log-s j
check "boinc one boinc-two" tovrik --journal-dir boinc
check "boinc one boinc-file boinc-two" tovrik --journal-file boinc
check "all" tovrik --log -n a
check "all" tovrik --log --lines = ""
check "" tovrik --log --since -
check "" tovrik --log --grep -
# An ambiguous shortening names no option: its next word is no value of either.
check "" tovrik --pro boinc

# The words of the actions on the client, past options and their values.
check "mode project task transfer" tovrik ""
check "project" tovrik -d boinc-two --sort = task pro
check "abort resume suspend" tovrik --project x task ""
check "no-new-tasks" tovrik project -t --yes n
check "network" tovrik mode n
check "always auto never restore" tovrik --for 30m mode gpu ""
check "" tovrik mode disk ""
check "retry" tovrik -pd boinc-two transfer r
check "running" tovrik task suspend --status run
check "boinc-file" tovrik --password-file boinc-f

# Task and project names, from what "tovrik -t" shows for the data directory named.
tovrik() {
    [[ $* == "-d boinc-two -t" ]] || return 1
    printf '%s\n' "Project             Application  Status   Task" \
        "Local Test Project  Tiny app     Running  rc_long_a_0" \
        "Local Test Project  Tiny app     Ready    rc_queued_0" \
        "Einstein@Home       Other        Ready    h1_0001_0"
}
check "rc_long_a_0 rc_queued_0" tovrik -d boinc-two task suspend rc_
check "h1_0001_0 rc_long_a_0 rc_queued_0" tovrik --boincdir = boinc-two task abort rc_long_a_0 ""
check "Local\\ Test\\ Project" tovrik project update -d boinc-two Lo
check "" tovrik -d boinc-two task sleep ""
check "" tovrik -d other task suspend ""

if ((failures)); then
    echo "$failures completion case(s) failed"
    exit 1
fi
echo "all completion cases passed"
