#!/bin/bash
# Three jobs a sysop scripts around brindle-cli, each a line or two of jq (Debian's 1.6)
# over its JSON, or its own filter: they hold as long as the output keeps its shape.
# Usage: sysop_scripts.sh BRINDLE_CLI
set -u
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
command -v jq >/dev/null || { echo "skipped: jq is not installed (scripts/setup installs it)"; exit 77; }

mkdir -p "$work/in" "$work/files"
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Quarrow\\Brindle]\r\n"FilePath"="%s/files/"\r\n' \
    "$work" >"$work/brindle.reg"
b() { "$cli" --config "$work/brindle.reg" "$@"; }
cd "$work/in" || exit 1
tic() { # NAME AREA FILE AGE: a tic of that area for FILE, last written AGE ago
    printf 'Area %s\r\nFile %s\r\n' "$2" "$3" >"$1"
    touch -d "$4 ago" "$1"
}
tic old1.tic FIDONEWS FN1.ZIP '5 days'
tic old2.tic FIDONEWS SHARED.ZIP '4 days'
tic old3.tic NODELIST NL.ZIP '6 days'
tic stuck.tic FIDONEWS GONE.ZIP '3 days'
tic new1.tic FIDONEWS FN2.ZIP '2 hours'
tic new2.tic NODELIST SHARED.ZIP '5 hours'
tic "$(printf 'caf\351.tic')" NODELIST CAFE.ZIP '1 hour'
for f in FN1 SHARED NL FN2 CAFE; do printf '%s' "$f-data" >"$work/files/$f.ZIP"; done

# The tics stuck for two days: their file has not come, and they have waited 48 hours.
stuck=$(b check --json | jq -r '.tics[] | select(.outcome == "file-missing" and .age >= 172800) | .tic')
[ "$stuck" = stuck.tic ] || fail "stuck for two days: $stuck"

# Areas and sizes of the last 24 hours, from show (times read by jq 1.6) and from list.
recent=$(b show --json -- *.tic |
    jq -r '.tics[] | select((.tic_time | fromdateiso8601) > now - 86400) | "\(.area[0]) \(.announced.size)"' |
    sort)
[ "$recent" = "$(printf 'FIDONEWS 8\nNODELIST 11\nNODELIST 9')" ] || fail "last 24 hours from show: $recent"
listed=$(b list --json --no-filter | jq -r '[.tics[] | select(.time_epoch > now - 86400)] | length')
[ "$listed" = 3 ] || fail "last 24 hours from list: $listed"
# A name that is not UTF-8 comes back byte for byte from its name_bytes.
[ "$(b list --json --no-filter | jq -r '.tics[] | select(.name_bytes) | .name_bytes' | base64 -d)" = \
    "$(printf 'caf\351.tic')" ] || fail "name_bytes"

# Delete area FIDONEWS older than two days with its files, safely: look, then do.
plan=$(b delete --with-file --area FIDONEWS --before 2d 2>"$work/kept")
status=$?
[ "$status" = 1 ] || fail "dry run: status $status (SHARED.ZIP stays for new2.tic)"
[ "$plan" = "$(printf 'tic old1.tic\ntic old2.tic\ntic stuck.tic\nfile FN1.ZIP')" ] || fail "dry run: $plan"
[ "$(cat "$work/kept")" = "brindle-cli: file SHARED.ZIP kept: tic new2.tic announces it too" ] ||
    fail "dry run kept: $(cat "$work/kept")"
[ -e old1.tic ] && [ -e "$work/files/FN1.ZIP" ] || fail "the dry run deleted something"
done=$(b delete --with-file --area FIDONEWS --before 2d --yes 2>/dev/null)
[ "$done" = "$plan" ] || fail "--yes deleted $done, the dry run said $plan"
[ ! -e old1.tic ] && [ ! -e old2.tic ] && [ ! -e "$work/files/FN1.ZIP" ] || fail "not deleted"
[ -e old3.tic ] && [ -e new1.tic ] && [ -e "$work/files/SHARED.ZIP" ] || fail "deleted too much"

# The names list -0 writes go back in through delete -.
b list -0 --area NODELIST --before 1d | b delete --yes - >/dev/null || fail "list -0 | delete -"
[ ! -e old3.tic ] && [ -e new2.tic ] || fail "list -0 | delete - took the wrong tics"
exit $failed
