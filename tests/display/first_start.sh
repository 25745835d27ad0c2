#!/usr/bin/env bash
# The first start on a real display: without a files path only the Settings window is
# there, holding the focus, while the main window waits unmapped behind it; the path
# typed there is stored with its final "/".
set -uo pipefail
brindle=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
start_display

export XDG_CONFIG_HOME="$WORK/config" HOME="$WORK/home"
mkdir -p "$XDG_CONFIG_HOME" "$HOME" "$WORK/tics" "$WORK/files"
printf 'Area TEST\r\nFile A.ZIP\r\n' >"$WORK/tics/a.tic"
main_name='^Brindle -=Quarrow=- v1\.0$'

"$brindle" "$WORK/tics" >"$WORK/app.log" 2>&1 &
APP_PID=$!

settings=$(wait_window '^Settings$') || fail "no Settings window"
wait_focus "$settings" || fail "the Settings window does not have the focus"
main=$(any_window "$main_name")
if [[ -n "$main" ]]; then
    is_iconic_or_unmapped "$main" || fail "the main window stands behind the Settings window"
fi

# The files path edit, then Enter for OK.
click_dlu "$settings" 135 187 269 223
xdotool type --delay 5 "$WORK/files"
xdotool key Return
wait_gone '^Settings$' || fail "OK did not close the Settings window"
main=$(wait_window "$main_name") || fail "no main window after the Settings window"
wait_viewable "$main" || fail "the main window is not shown normally"
wait_focus "$main" || fail "the main window does not have the focus"

xdotool key Escape
wait_exit "$APP_PID" || fail "Escape did not end the program"
APP_PID=
grep -q "^\"FilePath\"=\"$WORK/files/\"" "$XDG_CONFIG_HOME/Quarrow/Brindle.reg" ||
    fail "the typed files path was not stored with its final /"
echo "first start: passed"
