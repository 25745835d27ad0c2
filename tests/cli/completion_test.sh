#!/bin/bash
# The bash completion of brindle-cli offers the commands, each command's options, the tics
# (letter case aside) and directories.
# Usage: completion_test.sh COMPLETION_FILE
set -u
source "$1" || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir sub
touch a.tic B.TIC notes.txt
failed=0
complete_line() { # the words of a command line, the last one being completed
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _brindle_cli
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}
expect() { # EXPECTED WORDS...
    local expected=$1
    shift
    local got
    got=$(complete_line "$@")
    [ "$got" = "$expected" ] || { echo "FAIL: $*: got '$got', expected '$expected'" >&2; failed=1; }
}
expect "check " brindle-cli ch
expect "same show " brindle-cli s
expect "delete " brindle-cli --json de
expect "B.TIC a.tic sub " brindle-cli show ""
expect "B.TIC a.tic sub " brindle-cli delete --area FIDONEWS ""
expect "sub " brindle-cli list ""
expect "--with-file " brindle-cli delete --w
expect "--no-filter --null " brindle-cli list --n
expect "Area= " brindle-cli list --key A
expect "notes.txt " brindle-cli --config no
expect "file-missing " brindle-cli delete --outcome file
exit $failed
