#!/usr/bin/env bash
# What a screen reader finds through AT-SPI on a real display: every field of the TIC
# window has a name of its own, so that the two times, the sizes and the texts can be
# told apart. Runs on a private session bus with its own accessibility bus.
set -uo pipefail
brindle=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"

launcher=""
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
    [[ -x "$candidate" ]] && launcher=$candidate && break
done
[[ -n "$launcher" ]] || { echo "SKIP: at-spi-bus-launcher is missing (at-spi2-core)"; exit $SKIP; }
command -v dbus-run-session >/dev/null ||
    { echo "SKIP: dbus-run-session is missing (dbus)"; exit $SKIP; }
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
    { echo "SKIP: Python's pyatspi is missing (python3-pyatspi)"; exit $SKIP; }
if [[ -z "${BRINDLE_PRIVATE_BUS:-}" ]]; then
    exec env BRINDLE_PRIVATE_BUS=1 dbus-run-session -- bash "$0" "$@"
fi

start_display
"$launcher" --launch-immediately >"$WORK/a11y.log" 2>&1 &
BUS_PID=$!
trap 'kill "$BUS_PID" 2>/dev/null; stop_display' EXIT

export XDG_CONFIG_HOME="$WORK/config" HOME="$WORK/home" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
mkdir -p "$XDG_CONFIG_HOME/Quarrow" "$HOME" "$WORK/tics" "$WORK/files"
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Quarrow\\Brindle]\r\n"FilePath"="%s/"\r\n' \
    "$WORK/files" >"$XDG_CONFIG_HOME/Quarrow/Brindle.reg"
printf 'Area TEST\r\nFile A.ZIP\r\n' >"$WORK/tics/a.tic"
main_name='^Brindle -=Quarrow=- v1\.0$'

"$brindle" "$WORK/tics" >"$WORK/app.log" 2>&1 &
APP_PID=$!
main=$(wait_window "$main_name") || fail "no main window"
wait_focus "$main" || fail "the main window does not have the focus"
xdotool key Down Down Return
tic=$(wait_window '^Tic: a\.tic$') || fail "Enter on the tic opened no TIC window"

/usr/bin/python3 "$here/tic_fields.py" 'Tic: a.tic' >"$WORK/fields" 2>"$WORK/fields.err" ||
    fail "the TIC window was not found through AT-SPI: $(cat "$WORK/fields.err")"
expected='File: Name
File: Size tic/real
File: Time
Tic: Time
Tic: Area
Tic: To
Tic: Area desc
Tic: Desc
Tic: LDesc'
[[ "$(cat "$WORK/fields")" == "$expected" ]] ||
    fail "the fields' names through AT-SPI: $(cat "$WORK/fields")"

xdotool key Escape
wait_gone '^Tic: a\.tic$' || fail "Escape did not close the TIC window"
wait_focus "$main" || fail "the main window does not have the focus again"
xdotool key Escape
wait_exit "$APP_PID" || fail "Escape did not end the program"
APP_PID=
echo "accessibility: passed"
