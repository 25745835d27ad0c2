#!/bin/bash
# brindle-cli as a script runs it: names through xargs -0, output to a full disk or a
# pipe closed early, and brindle's refusal of --config without a file.
# Usage: scripted.sh BRINDLE_CLI BRINDLE
set -u
cli=$1
gui=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

mkdir -p "$work/in"
cd "$work/in" || exit 1
printf 'Area A\r\nFile SAME.ZIP\r\n' >"$(printf 'caf\351.tic')"
printf 'Area A\r\nFile SAME.ZIP\r\n' >"$(printf 'new\nline.tic')"
printf 'Area A\r\nFile SAME.ZIP\r\n' >'-lead blank.tic'

# Every name comes back to the shell as the path it is: show opens each one.
shown=$("$cli" list -0 | xargs -0 "$cli" show --)
status=$?
[ "$status" = 0 ] || fail "list -0 | xargs -0 show: status $status"
[ "$(printf '%s\n' "$shown" | grep -c '^TicPath: ')" = 3 ] || fail "list -0: $shown"
"$cli" same -0 "$(printf 'caf\351.tic')" | xargs -0 stat -- >/dev/null ||
    fail "same -0 | xargs -0 stat"
[ "$("$cli" same --null -- '-lead blank.tic' | tr '\0' '|')" = \
    "$(printf -- '-lead blank.tic|caf\351.tic|new\nline.tic|')" ] || fail "same -0 order or bytes"

# A full disk is an error; a pipe closed by its reader ends the program quietly.
err=$("$cli" list / 2>&1 >/dev/full)
status=$?
[ "$status" = 1 ] || fail "list >/dev/full: status $status"
[ "$err" = "brindle-cli: write error: No space left on device" ] || fail "list >/dev/full: $err"
for i in $(seq 1 4000); do printf 'Area A\r\n' >"many$i.tic"; done
# Far more than a pipe holds, so that the reader is gone before the last write.
err=$("$cli" show many*.tic 2>"$work/err" | head -c 1 >/dev/null; echo "${PIPESTATUS[0]}")
# Killed by SIGPIPE without a word, as cat is; where this shell was started with SIGPIPE
# ignored (which it cannot undo), EPIPE is reported instead, as cat reports it.
if [ "$err" = 141 ]; then
    [ ! -s "$work/err" ] || fail "show | head: $(cat "$work/err")"
elif [ "$err" = 1 ]; then
    [ "$(cat "$work/err")" = "brindle-cli: write error: Broken pipe" ] ||
        fail "show | head with SIGPIPE ignored: $(cat "$work/err")"
else
    fail "show | head: status $err"
fi

# brindle refuses --config without a file before it looks for a display.
err=$(DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM=xcb "$gui" --config 2>&1)
status=$?
[ "$status" = 2 ] || fail "brindle --config: status $status"
[ "${err%%$'\n'*}" = "brindle: option --config needs a file name" ] || fail "brindle --config: $err"

exit $failed
