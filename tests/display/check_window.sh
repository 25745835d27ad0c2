#!/usr/bin/env bash
# The Check window on a real display: Ctrl+K opens it over the iconic main window, its
# progress moves (shown in its title) while a big file is read, Escape cancels the check
# and a second Escape closes it; a check that ends lists an orphan file, which Delete
# removes.
set -uo pipefail
brindle=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
start_display

export XDG_CONFIG_HOME="$WORK/config" HOME="$WORK/home"
mkdir -p "$XDG_CONFIG_HOME/Quarrow" "$HOME" "$WORK/tics" "$WORK/files"
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Quarrow\\Brindle]\r\n"FilePath"="%s/"\r\n' \
    "$WORK/files" >"$XDG_CONFIG_HOME/Quarrow/Brindle.reg"
# A sparse file big enough to take seconds to read, and its tic with a wrong Crc.
truncate -s 64G "$WORK/files/BIG.BIN" || { echo "SKIP: no sparse file here"; exit $SKIP; }
printf 'File BIG.BIN\r\nSize 68719476736\r\nCrc 00000001\r\n' >"$WORK/tics/big.tic"
printf 'left behind' >"$WORK/files/ORPHAN.ZIP"
main_name='^Brindle -=Quarrow=- v1\.0$'

"$brindle" "$WORK/tics" >"$WORK/app.log" 2>&1 &
APP_PID=$!
main=$(wait_window "$main_name") || fail "no main window"
wait_focus "$main" || fail "the main window does not have the focus"

xdotool key ctrl+k
check=$(wait_window '^Check tics') || fail "Ctrl+K opened no Check window"
wait_iconic "$main" || fail "the main window is not iconic while the Check window is open"
wait_focus "$check" || fail "the Check window does not have the focus"
eventually visible_window '^Check tics [1-9][0-9]?%$' >/dev/null ||
    fail "the progress did not move: $(xdotool getwindowname "$check")"
xdotool key Escape
eventually visible_window '^Check tics$' >/dev/null || fail "Escape did not cancel the check"
visible_window '^Check tics' >/dev/null || fail "Escape closed the window instead of cancelling"
xdotool key Escape
wait_gone '^Check tics' || fail "a second Escape did not close the Check window"
wait_viewable "$main" || fail "the main window did not come back"
wait_focus "$main" || fail "the main window does not have the focus again"

# Now a check that ends: only the orphan is left to show, current at the top.
rm -f "$WORK/tics/big.tic" "$WORK/files/BIG.BIN"
xdotool key ctrl+k
check=$(wait_window '^Check tics$') || fail "Ctrl+K opened no Check window the second time"
wait_focus "$check" || fail "the Check window does not have the focus the second time"
sleep 0.3
# Current, not selected: Delete alone takes nothing; Space selects it, then Delete.
xdotool key Delete
sleep 0.3
[[ -e "$WORK/files/ORPHAN.ZIP" ]] || fail "Delete removed an orphan nobody selected"
xdotool key space Delete
# The deletion of orphans is asked for once (No the default): Yes.
question=$(wait_window '^brindle$') || fail "no question before the orphan's deletion"
sleep 0.3
xdotool key alt+y
orphan_gone() { [[ ! -e "$WORK/files/ORPHAN.ZIP" ]]; }
eventually orphan_gone || fail "Delete did not remove the orphan file"
xdotool key Escape
wait_gone '^Check tics' || fail "Escape did not close the Check window after the check"
wait_focus "$main" || fail "the main window does not have the focus after the Check window"

xdotool key Escape
wait_exit "$APP_PID" || fail "Escape did not end the program"
echo "PASS"
