# Shared by the real-display tests: a private Xvfb with openbox, and waits with a bound.
# Sourced; the test then drives the program with xdotool.

SKIP=77

# The program under test opens on the private X server whatever the caller's session
# says: neither an exported QT_QPA_PLATFORM nor a Wayland desktop may move it elsewhere.
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

need_tools() {
    local t
    for t in Xvfb openbox xdotool xprop; do
        if ! command -v "$t" >/dev/null; then
            echo "SKIP: $t is not installed (scripts/setup installs it)"
            exit $SKIP
        fi
    done
}

# Starts Xvfb on a free display and openbox on it; exports DISPLAY.
start_display() {
    need_tools
    WORK=$(mktemp -d)
    exec 3>"$WORK/displayfd"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    local n=0
    while [[ ! -s "$WORK/displayfd" ]]; do
        sleep 0.05
        ((++n > 200)) && { echo "FAIL: Xvfb did not start"; cat "$WORK/xvfb.log"; exit 1; }
    done
    export DISPLAY=":$(head -n1 "$WORK/displayfd")"
    openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
    WM_PID=$!
    n=0
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        sleep 0.05
        ((++n > 200)) && { echo "FAIL: openbox did not start"; exit 1; }
    done
    trap stop_display EXIT
}

stop_display() {
    [[ -n "${APP_PID:-}" ]] && kill "$APP_PID" 2>/dev/null
    [[ -n "${WM_PID:-}" ]] && kill "$WM_PID" 2>/dev/null
    [[ -n "${XVFB_PID:-}" ]] && kill "$XVFB_PID" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$WORK"
}

fail() {
    echo "FAIL: $*"
    local id
    echo "visible windows:"
    for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do
        echo "  $id $(xdotool getwindowname "$id" 2>/dev/null)"
    done
    echo "active window: $(xdotool getactivewindow 2>/dev/null)"
    [[ -f "$WORK/app.log" ]] && { echo "program output:"; cat "$WORK/app.log"; }
    [[ -n "${SHOT_DIR:-}" ]] && command -v import >/dev/null &&
        import -window root "$SHOT_DIR/failure.png" 2>/dev/null
    exit 1
}

# Runs the command every 50 ms until it succeeds, for at most 10 seconds.
eventually() {
    local i
    for ((i = 0; i < 200; ++i)); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}

visible_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 | grep .; }
no_visible_window() { ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
has_focus() { [[ "$(xdotool getactivewindow 2>/dev/null)" == "$1" ]]; }

# True when the window is iconic (minimised) or not mapped at all.
is_iconic_or_unmapped() {
    local id=$1
    xprop -id "$id" WM_STATE 2>/dev/null | grep -q 'window state: Iconic' && return 0
    xprop -id "$id" _NET_WM_STATE 2>/dev/null | grep -q '_NET_WM_STATE_HIDDEN' && return 0
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && return 1
    return 0
}

is_viewable() {
    xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable' && ! is_iconic_or_unmapped "$1"
}

# Prints the id of the visible window whose name matches the regular expression.
wait_window() { eventually visible_window "$1"; }
# Waits until no visible window matches the name.
wait_gone() { eventually no_visible_window "$1"; }
wait_iconic() { eventually is_iconic_or_unmapped "$1"; }
wait_viewable() { eventually is_viewable "$1"; }

# Waits until the window has the input focus. The window manager gives it the focus a
# little before the program has taken back the input that its closed child held: input
# sent in between is lost, so a short settling time follows.
wait_focus() { eventually has_focus "$1" && sleep 0.25; }

# Clicks the point at x, y dialog units of a window whose template is w x h units:
# positions are the same in both languages, mnemonic letters are not.
click_dlu() { # window id, x, y, template width, template height
    local WIDTH HEIGHT X Y SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove --window "$1" $(($2 * WIDTH / $4)) $(($3 * HEIGHT / $5)) click 1
}

# All windows of a name, mapped or not.
any_window() {
    xdotool search --name "$1" 2>/dev/null | head -n1
}

process_gone() { ! kill -0 "$1" 2>/dev/null; }
wait_exit() { eventually process_gone "$1" && { wait "$1" 2>/dev/null; return 0; }; }
