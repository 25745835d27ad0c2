"""What the pseudo-terminal tests of brindle-tui share: the program run in a pseudo-terminal
whose screen a terminal emulator (pyte) reads back, and the checks' tally. Exit 77 skips
when Debian's python3-pexpect or python3-pyte is missing."""

import os
import sys
import time

try:
    import pexpect
    import pyte
except ImportError as e:
    print(f"SKIP: {e.name} is missing (Debian's python3-pexpect and python3-pyte)")
    sys.exit(77)

BINARY = os.path.abspath(sys.argv[1])
ESC = "\x1b"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print(f"FAIL: {what}")
    return condition


class Screen(pyte.Screen):
    """pyte's screen with xterm's REP (CSI b: the last character drawn, again), which
    ncurses uses outside a UTF-8 locale and pyte does not know."""

    def __init__(self, cols, rows):
        super().__init__(cols, rows)
        self.last = None

    def draw(self, data):
        super().draw(data)
        if data:
            self.last = data[-1]

    def repeat_last(self, count=1, *args, **kwargs):
        if self.last is not None:
            self.draw(self.last * max(count, 1))


class Stream(pyte.Stream):
    csi = dict(pyte.Stream.csi, b="repeat_last")


class Tui:
    def __init__(self, work, config, rows=24, cols=80, env_extra=None, encoding="utf-8",
                 start=None, file_size_limit=None):
        env = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
        env.update({"TERM": "xterm", "LANG": "C.UTF-8", "HOME": work, "NCURSES_NO_UTF8_ACS": "1",
                    "XDG_CONFIG_HOME": os.path.join(work, "xdg")})
        env.pop("NO_COLOR", None)
        env.update(env_extra or {})
        self.encoding = encoding
        self.raw = b""
        self.screen = Screen(cols, rows)
        self.stream = Stream(self.screen)
        # Outside UTF-8 the terminal switches to its line-drawing set (ESC ( 0) for the
        # frames, which pyte follows only when not in its UTF-8 mode.
        self.stream.use_utf8 = encoding == "utf-8"
        self.decoder = __import__("codecs").getincrementaldecoder(encoding)("replace")
        program = os.path.join(work, "bin", "brindle-tui")
        args = ["--config", config] + ([start] if start else [])
        if file_size_limit is not None:
            # Files may grow only to the limit (in KiB): a write past it fails as on a full
            # disk, and is not a signal that ends the program.
            args = ["-c", f"trap '' XFSZ; ulimit -f {file_size_limit}; exec \"$0\" \"$@\"",
                    program] + args
            program = "/bin/bash"
        self.child = pexpect.spawn(program, args,
                                   cwd=os.path.join(work, "d"), env=env,
                                   dimensions=(rows, cols), encoding=None, timeout=10)
        self.child.delaybeforesend = None

    def pump(self, wait=0.05):
        try:
            while True:
                data = self.child.read_nonblocking(65536, timeout=wait)
                self.raw += data
                self.stream.feed(self.decoder.decode(data))
                wait = 0.01
        except pexpect.TIMEOUT:
            pass
        except pexpect.EOF:
            pass

    def text(self):
        return "\n".join(self.screen.display)

    def wait_for(self, *needles, gone=(), bound=10.0):
        deadline = time.time() + bound
        while time.time() < deadline:
            self.pump()
            t = self.text()
            if all(n in t for n in needles) and not any(g in t for g in gone):
                return True
        print(self.text())
        return False

    def send(self, keys):
        self.child.send(keys.encode(self.encoding))

    def resize(self, rows, cols):
        self.child.setwinsize(rows, cols)
        self.screen.resize(rows, cols)

    def wait_end(self, bound=10.0):
        deadline = time.time() + bound
        while time.time() < deadline and self.child.isalive():
            self.pump()
        self.pump()
        self.child.close()
        return self.child.exitstatus

    def restored(self):
        # The alternate screen left and the cursor shown again, after the last drawing.
        tail = self.raw[self.raw.rfind(b"\x1b[?1049h"):]
        return b"\x1b[?1049l" in tail and b"\x1b[?25h" in tail

    def settle(self, seconds=0.3):
        time.sleep(seconds)
        self.pump()

    def current(self):
        # The list's current entry: the row its mark column shows '>' (or '*' reversed).
        for line in self.screen.display:
            inner = line.strip("│ ")
            if inner.startswith(">"):
                return inner[1:].split()[0]
        return None

    def marked(self):
        return [line.strip("│ ")[1:].split()[0] for line in self.screen.display
                if line.strip("│ ").startswith("*")]


def finish():
    """Reports the tally and ends the run: status 1 when a check failed."""
    if failures:
        print(f"{len(failures)} check(s) failed")
        sys.exit(1)
    print("all checks passed")
