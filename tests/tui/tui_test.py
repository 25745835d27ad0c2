#!/usr/bin/python3
"""brindle-tui through a pseudo-terminal, its screen read back by a terminal emulator:
what the terminal view itself can get wrong (drawing, keys, character sets, resize, the
terminal left sane, the settings stored on every way out). Exit 77 skips."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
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


class Tui:
    def __init__(self, work, config, rows=24, cols=80, env_extra=None, encoding="utf-8",
                 start=None):
        env = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
        env.update({"TERM": "xterm", "LANG": "C.UTF-8", "HOME": work, "NCURSES_NO_UTF8_ACS": "1",
                    "XDG_CONFIG_HOME": os.path.join(work, "xdg")})
        env.pop("NO_COLOR", None)
        env.update(env_extra or {})
        self.encoding = encoding
        self.raw = b""
        self.screen = pyte.Screen(cols, rows)
        self.stream = pyte.Stream(self.screen)
        self.decoder = __import__("codecs").getincrementaldecoder(encoding)("replace")
        args = ["--config", config] + ([start] if start else [])
        self.child = pexpect.spawn(os.path.join(work, "bin", "brindle-tui"), args,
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


def cp866(text):
    return text.encode("cp866")


def make_fixture(work):
    d = os.path.join(work, "d")
    os.makedirs(os.path.join(d, "files"))
    os.makedirs(os.path.join(d, "sub"))
    os.makedirs(os.path.join(work, "bin"))
    shutil.copy(BINARY, os.path.join(work, "bin", "brindle-tui"))
    tics = {
        "a.tic": b"Area TESTAREA\r\nFile nodelist.zip\r\nDesc " + cp866("Привет мир") + b"\r\nSize 6\r\n",
        "b.tic": b"Area OTHER\r\nFile other.zip\r\nDesc Other file\r\n",
        "c.tic": b"Area TESTAREA\r\nFile nodelist.zip\r\nDesc Same file again\r\n",
        "d.tic": b"Area OTHER\r\nFile fourth.zip\r\nDesc Fourth\r\n",
    }
    for name, body in tics.items():
        with open(os.path.join(d, name), "wb") as f:
            f.write(body)
    with open(os.path.join(d, "files", "nodelist.zip"), "wb") as f:
        f.write(b"hello\n")
    config = os.path.join(work, "settings.reg")
    with open(config, "wb") as f:
        f.write(b'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Quarrow\\Brindle]\r\n'
                b'"FilePath"="' + os.path.join(d, "files").encode() + b'/"\r\n'
                b'"Language"=dword:00000000\r\n')
    return d, config


def stored(config):
    with open(config, "rb") as f:
        return f.read()


def whole_run(work):
    d, config = make_fixture(work)
    t = Tui(work, config)
    # The list with its separators, the roots and the count.
    check(t.wait_for("../", "files/", "a.tic", "d.tic", "-" * 40, "Tics in list", "Needs update:"),
          "main list drawn")
    lines = t.screen.display
    check(any(line.strip(" │").strip() == "4" for line in lines), "tic count 4 shown")
    check(any(line.strip(" │>").startswith("/") for line in lines), "a root listed")

    # Enter on a tic shows its fields, the CP866 description readable.
    t.send("\x1bOB" * 4)  # ../ files/ sub/ separator, then a.tic
    t.send("\r")
    check(t.wait_for("Tic: a.tic", "nodelist.zip", "Привет мир", "TESTAREA"), "TIC window fields")

    # File Info lists both tics of the file; Delete there removes the selected one.
    t.send(ESC + "i")
    check(t.wait_for("File: nodelist.zip", "a.tic", "c.tic"), "same-file window")
    t.send("\x1bOB ")  # c.tic marked alone
    t.send(ESC + "d")
    check(t.wait_for("File: nodelist.zip", gone=("c.tic",)), "same-file delete shown")
    check(not os.path.exists(os.path.join(d, "c.tic")), "c.tic deleted")
    t.send(ESC + "o")  # OK (Enter on the list would open its tic): back to the TIC window
    check(t.wait_for("Tic: a.tic"), "back in the TIC window")

    # Delete File: the announced file goes and the field says so.
    t.send(ESC + "f")
    check(t.wait_for("N/A nodelist.zip"), "file marked not found after Delete File")
    check(not os.path.exists(os.path.join(d, "files", "nodelist.zip")), "announced file deleted")

    # Delete Tic closes the window; the main list is rebuilt without it.
    t.send(ESC + "t")
    check(t.wait_for("b.tic", "d.tic", gone=("a.tic", "Tic:")), "main list after Delete Tic")
    check(not os.path.exists(os.path.join(d, "a.tic")), "a.tic deleted")

    # Delete in the main list, then a second press deletes nothing.
    for _ in range(12):
        t.send("\x1bOA")
    t.send("\x1bOB" * 4 + " ")  # b.tic, marked
    t.send(ESC + "d")
    check(t.wait_for("d.tic", gone=("b.tic",)), "b.tic gone from the list")
    lines = [line.strip(" │>") for line in t.screen.display]
    check(all(any(line.startswith(e) for line in lines) for e in ("../", "files/", "sub/")),
          "the entries above the deleted one keep their names")
    check(not os.path.exists(os.path.join(d, "b.tic")), "b.tic deleted")
    t.send(ESC + "d")
    time.sleep(0.3)
    t.pump()
    check(os.path.exists(os.path.join(d, "d.tic")), "second Delete deleted nothing")

    # Settings: OK refuses an enabled item without a keyword; a date is corrected when
    # its field is left.
    t.send(ESC + "t")
    check(t.wait_for("Settings", "Path to Files:", "Item 1"), "Settings window")
    t.send(ESC + "i")  # Item 1 on
    t.send("\r")
    check(t.wait_for("Error in 'Item 1'", "brindle-tui"), "error box with its caption")
    t.send("\r")
    check(t.wait_for("Path to Files:", gone=("Error in 'Item 1'",)), "error box closed")
    t.send(ESC + "i")  # Item 1 off again
    t.send("\t" * 5)  # OK, Cancel, value 1, keyword 1, Cancel Filter, then the month
    t.send("\x15" + "13" + "\t")
    time.sleep(0.2)
    check(t.wait_for(" 12 "), "month 13 corrected to 12")
    # The year, reached by Tab, has its text selected whole: what is typed replaces it.
    t.send("1980" + "\t")
    check(t.wait_for(" 1981 "), "year typed over the selected 0 and corrected to 1981")
    t.send(ESC)
    check(t.wait_for("Tics in list", gone=("Path to Files:",)), "Settings closed by Escape")

    # About shows the help; Save writes readme.txt beside the program.
    t.send(ESC + "a")
    check(t.wait_for("Save to readme.txt"), "About window")
    t.send(ESC + "s")
    deadline = time.time() + 5
    readme = os.path.join(work, "bin", "readme.txt")
    while time.time() < deadline and not os.path.exists(readme):
        time.sleep(0.05)
    check(os.path.exists(readme), "readme.txt saved")
    t.send("\r")
    check(t.wait_for("Tics in list", gone=("Save to readme.txt",)), "About closed")

    # A resize redraws at once, larger and back.
    t.resize(40, 120)
    # The foot row is the key hint's, the window's frame ends just above it.
    check(t.wait_for("Tics in list") and t.screen.display[-2].rstrip().endswith("┘")
          and len(t.screen.display[-2].rstrip()) == 120 and "F1" in t.screen.display[-1],
          "redrawn at 120x40")
    t.resize(24, 80)
    check(t.wait_for("Tics in list") and len(t.screen.display[-2].rstrip()) == 80
          and "F1" in t.screen.display[-1], "redrawn at 80x24")
    t.resize(10, 30)
    check(t.wait_for("too small"), "too small a terminal says so")
    t.resize(24, 80)
    check(t.wait_for("Tics in list"), "back from too small")

    # The language box: Russian relabels the window at once.
    t.send("\t" * 5)  # from the list: About, Settings, Delete, Update, language box
    t.send("\x1bOB")
    check(t.wait_for("Язык:", "Треб. обновление:"), "Russian labels")
    t.send(ESC + "о")  # the Cyrillic letter of "&О программе"
    check(t.wait_for("Записать в readme.txt"), "Russian mnemonic opens About")
    t.send(ESC)
    check(t.wait_for("Язык:"), "About closed by Escape")

    # Escape ends the program; the settings are stored, the terminal restored.
    start = time.time()
    t.send(ESC)
    status = t.wait_end()
    check(status == 0, f"exit status {status}")
    check(time.time() - start < 3, "Escape answered promptly")
    check(b'"Language"=dword:00000001' in stored(config), "language stored on Escape")
    check(t.restored(), "terminal restored after Escape")


def hangup_run(work):
    d, config = make_fixture(work)
    t = Tui(work, config)
    check(t.wait_for("Tics in list"), "started for SIGHUP")
    t.send("\t" * 5)  # from the list to the language box
    t.send("\x1bOB")
    check(t.wait_for("Язык:"), "Russian before the hang-up")
    t.child.kill(signal.SIGHUP)
    t.wait_end()
    check(b'"Language"=dword:00000001' in stored(config), "settings stored on SIGHUP")
    check(t.restored(), "terminal restored after SIGHUP")


def koi8_run(work):
    if not shutil.which("localedef"):
        print("SKIP part: no localedef to make a KOI8-R locale")
        return
    locales = os.path.join(work, "locales")
    os.makedirs(locales)
    r = subprocess.run(["localedef", "-i", "ru_RU", "-f", "KOI8-R",
                        os.path.join(locales, "ru_RU.KOI8-R")], capture_output=True)
    if not os.path.isdir(os.path.join(locales, "ru_RU.KOI8-R")):
        print(f"SKIP part: cannot make a KOI8-R locale: {r.stderr.decode(errors='replace')}")
        return
    d, config = make_fixture(work)
    env = {"LOCPATH": locales, "LANG": "ru_RU.KOI8-R", "LC_ALL": "ru_RU.KOI8-R"}
    t = Tui(work, config, env_extra=env, encoding="koi8_r")
    check(t.wait_for("a.tic"), "started in KOI8-R")
    t.send("\x1bOB" * 4 + "\r")
    check(t.wait_for("Tic: a.tic", "Привет мир"), "CP866 description right in KOI8-R")
    check("Привет мир".encode("koi8_r") in t.raw, "description sent as KOI8-R bytes")
    # Ctrl+C ends the program as an orderly close does.
    t.send("\x03")
    status = t.wait_end()
    check(status == 0, f"Ctrl+C exit status {status}")
    check(t.restored(), "terminal restored after Ctrl+C")


def check_window(work):
    d, config = make_fixture(work)
    with open(os.path.join(d, "files", "left-over.zip"), "wb") as f:
        f.write(b"no tic announces me\n")
    t = Tui(work, config)
    check(t.wait_for("Tics in list"), "started for the Check window")
    # Ctrl+K: two tics wait for their files, two have no Crc line, left-over.zip is an
    # orphan; the worst come first.
    t.send("\x0b")
    check(t.wait_for("Check tics", "File missing: b.tic"), "Check window open")
    lines = t.screen.display
    # Columns under their headers, and the current row whole below the list.
    header = next((i for i, line in enumerate(lines) if re.search(r"Problem +Tic +File +Size", line)), None)
    check(header is not None, "the Check window's column headers")
    cells = [re.split(r"\s{2,}", line.strip(" │>")) for line in lines]
    first = next((i for i, c in enumerate(cells) if c[:3] == ["File missing", "b.tic", "other.zip"]), None)
    check(first == header + 1, "the first row in columns under the headers")
    check(any(c[:4] == ["No Crc line", "a.tic", "nodelist.zip", "6 / 6"] for c in cells),
          "a row's size in its column")
    row = next((i for i, c in enumerate(cells) if c[:2] == ["Orphan file", "left-over.zip"]), None)
    check(row is not None, "the orphan's row")
    check(any(line.strip(" │").startswith("File missing: b.tic — other.zip  (waiting ")
              for line in lines[row + 1:]), "the current row whole below the list")
    t.send("\x1bOB" * (row - first) + " ")  # down to the orphan, marked alone
    check(t.wait_for("Orphan file: left-over.zip"), "the orphan's row whole below the list")
    t.send("\x1b[3~")  # Delete
    check(t.wait_for("Check tics", gone=("left-over.zip",)), "orphan row gone")
    check(not os.path.exists(os.path.join(d, "files", "left-over.zip")), "orphan deleted")
    check(os.path.exists(os.path.join(d, "a.tic")), "the tic above it stays")
    t.send("\x1b[3~")  # a second press: nothing is selected
    time.sleep(0.3)
    t.pump()
    check(all(os.path.exists(os.path.join(d, n)) for n in ("a.tic", "b.tic", "c.tic", "d.tic")),
          "second Delete deleted nothing")
    t.send(ESC)
    check(t.wait_for("Tics in list", gone=("Check tics",)), "Check window closed by Escape")
    t.send(ESC)
    t.wait_end()
    check(t.restored(), "terminal restored")


def unknown_term(work):
    env = dict(os.environ, TERM="no-such-terminal-type")
    child = pexpect.spawn(BINARY, [], env=env, encoding="utf-8", timeout=10)
    out = child.read()
    child.close()
    check(child.exitstatus == 1 and "unknown terminal type" in out, f"unknown TERM: {out!r}")


for part in [globals()[p] for p in (sys.argv[2:] or ["whole_run", "hangup_run", "koi8_run", "check_window",
                                                     "unknown_term"])]:
    with tempfile.TemporaryDirectory() as work:
        part(work)

if failures:
    print(f"{len(failures)} check(s) failed")
    sys.exit(1)
print("all checks passed")
