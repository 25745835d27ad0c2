#!/bin/bash
# brindle-cli(1) as man shows it: the JSON shapes keep their quotes (a .B line would
# eat them), groff has nothing to warn of, and the pages name one another.
# Usage: man_page_test.sh DOCS_DIR
set -u
docs=$1
command -v man >/dev/null || { echo "skipped: man is not installed"; exit 77; }
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
page=$(MANWIDTH=200 man -l "$docs/brindle-cli.1" 2>/dev/null | tr "\n" " " | tr -s " ")
for shape in '{"schema": 1, "tics": [...]}' '"name_bytes"' '"time_epoch"' \
    '{"name", "size", "time", "time_epoch"}' '"orphans": [{"name"}...], "directory"}' \
    '{"others": N, "first": TIC}'; do
    grep -qF -- "$shape" <<<"$page" || fail "brindle-cli(1) lacks $shape"
done
for p in "$docs"/*.1; do
    warnings=$(man --warnings -l "$p" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$p: $warnings"
done
grep -q 'brindle\\-tui (1)' "$docs/brindle-cli.1" || fail "brindle-cli(1) does not name brindle-tui(1)"
grep -q 'brindle\\-tui (1)' "$docs/brindle.1" || fail "brindle(1) does not name brindle-tui(1)"
exit $failed
