"""Prints the name of every text field of the window with the given title, one a line,
as a screen reader finds them through AT-SPI. Exits 1 when no such window shows up."""
import sys
import time

import pyatspi

TEXT_ROLES = {pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PARAGRAPH}


def fields(node, out):
    if node is None:
        return
    if node.getRole() in TEXT_ROLES:
        out.append(node.name)
    for i in range(node.childCount):
        fields(node.getChildAtIndex(i), out)


def find_window(title):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        for j in range(app.childCount if app is not None else 0):
            window = app.getChildAtIndex(j)
            if window is not None and window.name == title:
                return window
    return None


def main():
    title = sys.argv[1]
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        window = find_window(title)
        if window is not None:
            out = []
            fields(window, out)
            print("\n".join(out))
            return 0
        time.sleep(0.1)
    print(f"no window named {title!r} on the accessibility bus", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
