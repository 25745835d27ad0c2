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

from pty_harness import BINARY, ESC, Tui, check, failures, finish, pexpect, pyte  # noqa: F401


def cp866(text):
    return text.encode("cp866")


def write_config(work, d):
    """Settings with the files path d/files and the English texts."""
    config = os.path.join(work, "settings.reg")
    with open(config, "wb") as f:
        f.write(b'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Quarrow\\Brindle]\r\n'
                b'"FilePath"="' + os.path.join(d, "files").encode() + b'/"\r\n'
                b'"Language"=dword:00000000\r\n')
    return config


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
    config = write_config(work, d)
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


# The locales the terminal-safety checks run in: the name LANG and LC_ALL get, Python's
# codec for what the terminal is sent, and the source and character map localedef makes
# the locale from (none where the C library has it built in).
LOCALES = {
    "UTF-8": ("C.UTF-8", "utf-8", None),
    "KOI8-R": ("ru_RU.KOI8-R", "koi8_r", ("ru_RU", "KOI8-R")),
    "CP1251": ("ru_RU.CP1251", "cp1251", ("ru_RU", "CP1251")),
}
LOCPATH = None


def locale_env(charset):
    """The environment that runs the program in the locale, or None (with the reason
    printed) where localedef cannot make it on this machine."""
    global LOCPATH
    name, _, source = LOCALES[charset]
    if source is None:
        return {"LANG": name, "LC_ALL": name}
    if not shutil.which("localedef"):
        print(f"SKIP part: no localedef to make a {charset} locale (Debian's locales)")
        return None
    if LOCPATH is None:
        LOCPATH = tempfile.mkdtemp(prefix="brindle-locales-")
    target = os.path.join(LOCPATH, name)
    if not os.path.isdir(target):
        r = subprocess.run(["localedef", "-i", source[0], "-f", source[1], target],
                           capture_output=True)
        if not os.path.isdir(target):
            print(f"SKIP part: cannot make a {charset} locale: "
                  f"{r.stderr.decode(errors='replace').strip()}")
            return None
    return {"LOCPATH": LOCPATH, "LANG": name, "LC_ALL": name}


def cyrillic_run(work, charset):
    """A Russian interface text and a CP866 description, shown right in an 8-bit set."""
    env = locale_env(charset)
    if env is None:
        return
    encoding = LOCALES[charset][1]
    d, config = make_fixture(work)
    t = Tui(work, config, env_extra=env, encoding=encoding)
    check(t.wait_for("a.tic"), f"started in {charset}")
    t.send("\x1bOB" * 4 + "\r")
    check(t.wait_for("Tic: a.tic", "Привет мир"), f"CP866 description right in {charset}")
    check("Привет мир".encode(encoding) in t.raw, f"description sent as {charset} bytes")
    t.send(ESC)
    check(t.wait_for("Tics in list", gone=("Tic: a.tic",)), f"TIC window closed in {charset}")
    t.send("\t" * 5)  # from the list to the language box
    t.send("\x1bOB")
    check(t.wait_for("Язык:", "Треб. обновление:"), f"Russian labels in {charset}")
    check("Треб. обновление:".encode(encoding) in t.raw, f"Russian labels sent as {charset} bytes")
    t.send(ESC + "о")  # a Cyrillic mnemonic typed in the locale's set
    check(t.wait_for("Записать в readme.txt"), f"Russian mnemonic opens About in {charset}")
    t.send(ESC)
    check(t.wait_for("Язык:", gone=("Записать в readme.txt",)), f"About closed in {charset}")
    # Ctrl+C ends the program as an orderly close does.
    t.send("\x03")
    status = t.wait_end()
    check(status == 0, f"Ctrl+C exit status {status} in {charset}")
    check(t.restored(), f"terminal restored after Ctrl+C in {charset}")


def koi8_run(work):
    cyrillic_run(work, "KOI8-R")


def cp1251_run(work):
    cyrillic_run(work, "CP1251")


# A tic whose name and values carry control bytes. Each control byte is followed by a
# marker of its own, so that the byte and its marker together can only have come from
# the tic: the terminal's own sequences never write them.
# Beside them, characters that one set has and another lacks: a box line (U+2550) in the
# name, the euro and numero signs (Windows-1251 0x88 and 0xB9) in the area.
HOSTILE_NAME = b"\x1b]2;N1\x07\xc2\x9bN2\x9bN3\xe2\x95\x90.tic"
HOSTILE_TIC = (b"Area \x1b[31mA1\x98A2\x7fA3 \x88\xb9\r\n"
               b"File \x1b]1;F1\x07n.zip\r\n"
               b"Desc \x1b[2JD1\x07D2\x08D3 " + cp866("Привет") + b"\r\n"
               b"AreaDesc \x1bcE1\r\n")
# What must not reach the terminal: each control byte with its marker, as the tic holds
# it and, for the C1 controls, as UTF-8 would write them.
RAW_PAYLOADS = [b"\x1b]2;N1", b"\x9bN2", b"\xc2\x9bN2", b"\x9bN3",
                b"\x1b[31mA1", b"\x98A2", b"\xc2\x98A2", b"\x7fA3", b"\x1b]1;F1", b"\x07n.zip",
                b"\x1b[2JD1", b"\x07D2", b"\x08D3", b"\x1bcE1"]


def safety_run(work, charset):
    """Nothing of a tic's or a file name's control bytes reaches the terminal raw: C0
    controls and DEL show in caret form, C1 controls and bytes that are not UTF-8 as
    U+FFFD, or '?' where the set has no U+FFFD."""
    env = locale_env(charset)
    if env is None:
        return
    encoding = LOCALES[charset][1]
    d = os.path.join(work, "d")
    os.makedirs(os.path.join(d, "files"))
    os.makedirs(os.path.join(work, "bin"))
    shutil.copy(BINARY, os.path.join(work, "bin", "brindle-tui"))
    with open(os.path.join(os.fsencode(d), HOSTILE_NAME), "wb") as f:
        f.write(HOSTILE_TIC)
    config = write_config(work, d)
    t = Tui(work, config, env_extra=env, encoding=encoding)
    # U+FFFD, the euro sign, the numero sign and the box line as the set shows them.
    stand_in, euro, numero, line = {"UTF-8": "\ufffd€№═", "KOI8-R": "???═",
                                    "CP1251": "?€№?"}[charset]
    name = f"^[]2;N1^G{stand_in}N2{stand_in}N3{line}.tic"
    check(t.wait_for(name, "Tics in list"), f"the tic's name in caret form in {charset}")
    t.send("\x1bOB" * 3 + "\r")  # ../, files/, the separator, then the tic
    # The title is cut to its width.
    check(t.wait_for("Tic: " + name[:12]), f"TIC window of the tic in {charset}")
    for shown, what in [(f"^[[31mA1{stand_in}A2^?A3 {euro}{numero}", "Area"),
                        ("^[]1;F1^Gn.zip", "File"),
                        ("^[[2JD1^GD2^HD3 Привет", "Desc"),
                        ("^[cE1", "AreaDesc")]:
        check(t.wait_for(shown), f"the {what} in caret form in {charset}")
    lines = t.screen.display
    # The frame's foot, above the key hint when the screen has a row to spare for it.
    foot = next((l for l in reversed(lines) if l.startswith("└")), "")
    check(lines[0].startswith("┌") and lines[0].endswith("┐") and foot == "└" + "─" * 78 + "┘",
          f"the TIC window's frame whole in {charset}")
    t.send(ESC)
    check(t.wait_for("Tics in list", gone=("Tic: ",)), f"TIC window closed in {charset}")
    t.send(ESC)
    t.wait_end()
    check(t.restored(), f"terminal restored in {charset}")
    for payload in RAW_PAYLOADS:
        check(payload not in t.raw, f"{payload!r} reached the terminal raw in {charset}")
    check(b"\x07" not in t.raw, f"a BEL reached the terminal in {charset}")
    check(name.encode(encoding) in t.raw, f"the name's caret form sent in {charset}")


def fatal_run(work):
    """A fatal signal puts the terminal back as it was. Outside UTF-8 the frames are drawn
    in the terminal's line-drawing set, and on some terminals sgr0 does not leave it
    (xterm-r6: sgr0 is ESC [ m, the set is left by SI alone)."""
    env = locale_env("KOI8-R")
    if env is None:
        return
    import curses
    null = os.open(os.devnull, os.O_WRONLY)
    curses.setupterm("xterm-r6", null)
    os.close(null)
    rmacs, sgr0 = curses.tigetstr("rmacs"), curses.tigetstr("sgr0")
    d, config = make_fixture(work)
    t = Tui(work, config, env_extra=dict(env, TERM="xterm-r6"), encoding="koi8_r")
    check(t.wait_for("Tics in list"), "started with TERM=xterm-r6 in KOI8-R")
    check(b"\x0e" in t.raw, "the frames drawn in the line-drawing set")
    t.pump(0.3)  # the drawing ends, so that what follows is the restore alone
    drawn = len(t.raw)
    t.child.kill(signal.SIGABRT)
    t.wait_end()
    restore = t.raw[drawn:]
    check(sgr0 in restore, f"plain attributes on a fatal signal: {restore!r}")
    check(rmacs in restore, f"the line-drawing set left on a fatal signal: {restore!r}")


def safety_utf8(work):
    safety_run(work, "UTF-8")


def safety_koi8(work):
    safety_run(work, "KOI8-R")


def safety_cp1251(work):
    safety_run(work, "CP1251")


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
    # An orphan's deletion is asked for, with the count, No the default.
    check(t.wait_for("Delete 1 orphan files?"), "the question before an orphan goes")
    t.send("y")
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


def failed_save_run(work):
    d, config = make_fixture(work)
    before = stored(config)
    t = Tui(work, config, file_size_limit=0)
    check(t.wait_for("Tics in list"), "started with no room to save")
    t.send(ESC + ESC)
    status = t.wait_end()
    check(status == 1, f"failed save: exit status {status}")
    check(stored(config) == before, "failed save left the settings file whole")
    # Said on standard error (the same terminal here) once the terminal is restored.
    after = t.raw[t.raw.rfind(b"\x1b[?1049l"):]
    line = b"brindle-tui: Cannot save the settings to " + config.encode() + b": File too large"
    check(line in after, f"failed save told after the restore: {after[-200:]!r}")


def check_window_repairs(work):
    d, config = make_fixture(work)
    # other.zip under a mailer's second name, and a tic the tosser set aside.
    with open(os.path.join(d, "files", "other.zi1"), "wb") as f:
        f.write(b"abc")
    with open(os.path.join(d, "b.tic"), "wb") as f:
        f.write(b"Area OTHER\r\nFile other.zip\r\nSize 3\r\nCrc 352441C2\r\n")
    with open(os.path.join(d, "e.sec"), "wb") as f:
        f.write(b"Area OTHER\r\nFile fifth.zip\r\n")
    t = Tui(work, config)
    check(t.wait_for("Tics in list"), "started for the Check window's repairs")
    t.send("\x0b")
    check(t.wait_for("Check tics", "Renamed copy", "Set aside: unknown link or password"),
          "renamed copy and set-aside rows")
    check(t.wait_for("Rename", "Rename back"), "the two new buttons at 80x24")
    lines = t.screen.display
    cells = [re.split(r"\s{2,}", line.strip(" │>")) for line in lines]
    rows = [i for i, c in enumerate(cells) if c and c[0] in (
        "File missing", "Renamed copy", "No Crc line", "Set aside: unknown link or password",
        "Several tics for one file", "Orphan file")]
    renamed = next(i for i in rows if cells[i][0] == "Renamed copy")
    t.send("\x1bOB" * (renamed - rows[0]))  # down to it
    check(t.wait_for("Renamed copy: b.tic"), "the renamed row current")
    t.send(" \x1br")  # marked with Space, then Alt+R: Rename
    check(t.wait_for("Check tics", gone=("Renamed copy",)), "the renamed row checked again")
    check(os.path.exists(os.path.join(d, "files", "other.zip")), "the copy under its name")
    check(not os.path.exists(os.path.join(d, "files", "other.zi1")), "the copy's name gone")
    # Up to the first row, down to the set-aside tic, selected alone, and Rename back.
    lines = t.screen.display
    cells = [re.split(r"\s{2,}", line.strip(" │>")) for line in lines]
    top = next(i for i, c in enumerate(cells) if c and c[0] == "File missing")
    aside = next(i for i, c in enumerate(cells) if c and c[0].startswith("Set aside"))
    t.send("\x1bOA" * 20 + "\x1bOB" * (aside - top))
    check(t.wait_for("Set aside: unknown link or password: e.sec"), "the set-aside row current")
    t.send(" \x1bb")  # marked with Space, then Alt+B: Rename back
    check(t.wait_for("Check tics", gone=("Set aside",)), "the set-aside row gone")
    check(os.path.exists(os.path.join(d, "e.tic")), "renamed back to e.tic")
    check(t.wait_for("e.tic"), "listed as a tic now")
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


PARTS = ["whole_run", "hangup_run", "koi8_run", "cp1251_run", "safety_utf8", "safety_koi8",
         "safety_cp1251", "fatal_run", "check_window", "check_window_repairs", "failed_save_run",
         "unknown_term"]
try:
    for part in [globals()[p] for p in (sys.argv[2:] or PARTS)]:
        with tempfile.TemporaryDirectory() as work:
            part(work)
finally:
    if LOCPATH:
        shutil.rmtree(LOCPATH, ignore_errors=True)

finish()
