#!/usr/bin/env bash
# A whole run of the real program on a real display: the TIC window and the same-file
# window, each opener waiting iconic while its child is open and coming back after it;
# the Settings window with a typed path; About and Save; the settings written at the end.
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

# Run from a directory of its own, where Save puts readme.txt.
mkdir -p "$WORK/bin" "$WORK/files2"
cp "$brindle" "$WORK/bin/brindle"
"$WORK/bin/brindle" "$WORK/tics" >"$WORK/app.log" 2>&1 &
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
wait_focus "$main" || fail "the main window does not have the focus again"

click_dlu "$main" 180 32 215 268 # Settings
settings=$(wait_window '^Settings$') || fail "the Settings button opened no Settings window"
wait_iconic "$main" || fail "the main window is not iconic while the Settings window is open"
wait_focus "$settings" || fail "the Settings window does not have the focus"
click_dlu "$settings" 135 187 269 223 # the files path
xdotool key ctrl+a
xdotool type --delay 5 "$WORK/files2"
xdotool key Return
wait_gone '^Settings$' || fail "OK did not close the Settings window"
wait_viewable "$main" || fail "the main window did not come back after Settings"
wait_focus "$main" || fail "the main window does not have the focus after Settings"

click_dlu "$main" 180 207 215 268 # About
about=""
for ((i = 0; i < 200; ++i)); do
    [[ -n "$about" ]] && break
    for id in $(xdotool search --onlyvisible --name "$main_name"); do
        [[ "$id" != "$main" ]] && about=$id
    done
    sleep 0.05
done
[[ -n "$about" ]] || fail "the About button opened no About window"
wait_focus "$about" || fail "the About window does not have the focus"
xdotool key alt+s
for ((i = 0; i < 200; ++i)); do
    [[ -s "$WORK/bin/readme.txt" ]] && break
    sleep 0.05
done
[[ -s "$WORK/bin/readme.txt" ]] || fail "Save wrote no readme.txt beside the program"
xdotool key Escape
wait_focus "$main" || fail "the main window does not have the focus after About"

xdotool key Escape
wait_exit "$APP_PID" || fail "Escape did not end the program"
APP_PID=
grep -q "^\"FilePath\"=\"$WORK/files2/\"" "$XDG_CONFIG_HOME/Quarrow/Brindle.reg" ||
    fail "the files path typed in the Settings window was not stored"
echo "whole run: passed"
