#!/usr/bin/env bash
# The TIC window and the same-file window on a real display: each opener waits iconic
# while its child is open, and closing the child brings the opener back.
set -uo pipefail
brindle=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
start_display

export XDG_CONFIG_HOME="$WORK/config" HOME="$WORK/home"
mkdir -p "$XDG_CONFIG_HOME/Quarrow" "$HOME" "$WORK/tics" "$WORK/files"
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Quarrow\\Brindle]\r\n"FilePath"="%s/"\r\n' \
    "$WORK/files" >"$XDG_CONFIG_HOME/Quarrow/Brindle.reg"
printf 'Area TEST\r\nFile A.ZIP\r\n' >"$WORK/tics/a.tic"
printf '12345' >"$WORK/files/a.zip"
main_name='^Brindle -=Quarrow=- v1\.0$'

"$brindle" "$WORK/tics" >"$WORK/app.log" 2>&1 &
APP_PID=$!

main=$(wait_window "$main_name") || fail "no main window"
wait_focus "$main" || fail "the main window does not have the focus"
# The list starts at "../" and a separator line; the tic comes next.
xdotool key Down Down Return
tic=$(wait_window '^Tic: a\.tic$') || fail "Enter on the tic opened no TIC window"
wait_iconic "$main" || fail "the main window is not iconic while the TIC window is open"
wait_focus "$tic" || fail "the TIC window does not have the focus"

xdotool key alt+i
same=$(wait_window '^File: A\.ZIP$') || fail "File Info opened no same-file window"
wait_iconic "$tic" || fail "the TIC window is not iconic while the same-file window is open"

xdotool key Escape
wait_gone '^File: A\.ZIP$' || fail "Escape did not close the same-file window"
wait_viewable "$tic" || fail "the TIC window did not come back"
wait_focus "$tic" || fail "the TIC window does not have the focus again"

xdotool key Escape
wait_gone '^Tic: a\.tic$' || fail "Escape did not close the TIC window"
wait_viewable "$main" || fail "the main window did not come back"

xdotool key Escape
wait_exit "$APP_PID" || fail "Escape did not end the program"
APP_PID=
echo "tic windows: passed"
