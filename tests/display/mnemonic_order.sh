#!/usr/bin/env bash
# Keys act in the order they are typed: Alt+I (the check button "&Item 1") and Enter,
# sent 50 ms apart, switch key 1 on before OK runs, so OK refuses the incomplete item
# with its error message and nothing is stored.
set -uo pipefail
brindle=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
start_display

export XDG_CONFIG_HOME="$WORK/config" HOME="$WORK/home"
mkdir -p "$XDG_CONFIG_HOME" "$HOME" "$WORK/tics" "$WORK/files"
main_name='^Brindle -=Quarrow=- v1\.0$'

"$brindle" "$WORK/tics" >"$WORK/app.log" 2>&1 &
APP_PID=$!

# Without a files path the Settings window comes first.
settings=$(wait_window '^Settings$') || fail "no Settings window"
wait_focus "$settings" || fail "the Settings window does not have the focus"
click_dlu "$settings" 135 187 269 223 # the files path
xdotool type --delay 5 "$WORK/files"
xdotool key --delay 50 alt+i Return
box=$(wait_window '^brindle$') || fail "Alt+I then Enter showed no error message"
wait_focus "$box" || fail "the message box does not have the focus"
xdotool key Return
wait_gone '^brindle$' || fail "Enter did not close the message box"
is_viewable "$settings" || fail "the Settings window closed although OK refused the item"

wait_focus "$settings" || fail "the Settings window does not have the focus again"
# Cancel, which warns that no files path is stored.
xdotool key Escape
box=$(wait_window '^brindle$') || fail "Cancel without a files path gave no warning"
wait_focus "$box" || fail "the warning does not have the focus"
xdotool key Return
wait_gone '^Settings$' || fail "Escape did not close the Settings window"
main=$(wait_window "$main_name") || fail "no main window after the Settings window"
wait_focus "$main" || fail "the main window does not have the focus"
xdotool key Escape
wait_exit "$APP_PID" || fail "Escape did not end the program"
APP_PID=
# Neither the typed path nor key 1 was taken: OK never went through.
reg="$XDG_CONFIG_HOME/Quarrow/Brindle.reg"
if grep -q "^\"FilePath\"=\"$WORK/files/\"" "$reg" || grep -q '^"FilterMode"=dword:0*8$' "$reg"; then
    fail "OK ran before Alt+I had switched key 1 on: the settings were stored"
fi
echo "mnemonic order: passed"
