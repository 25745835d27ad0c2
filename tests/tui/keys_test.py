#!/usr/bin/python3
"""brindle-tui's keys through a pseudo-terminal, its screen read back by a terminal
emulator: what a sysop used to mc, less or tig types, and what it must (and must not) do.
Exit 77 skips."""

import os
import shutil
import sys
import tempfile
import time

from pty_harness import BINARY, ESC, Tui, check, failures, finish  # noqa: F401

DOWN, UP, INSERT, DELETE, F1, F10 = "\x1bOB", "\x1bOA", "\x1b[2~", "\x1b[3~", "\x1bOP", "\x1b[21~"


TICS = ["a.tic", "b.tic", "c.tic", "d.tic"]


def make_fixture(work, files_path=None, extra=()):
    d = os.path.join(work, "d")
    os.makedirs(os.path.join(d, "files"), exist_ok=True)
    os.makedirs(os.path.join(d, "sub"))
    os.makedirs(os.path.join(work, "bin"))
    shutil.copy(BINARY, os.path.join(work, "bin", "brindle-tui"))
    for name in TICS:
        with open(os.path.join(d, name), "wb") as f:
            f.write(b"Area TESTAREA\r\nFile nodelist.zip\r\nDesc " + name.encode() + b"\r\n")
    for name in extra:
        with open(os.path.join(d, name), "wb") as f:
            f.write(b"Area OTHER\r\nFile other.zip\r\n")
    with open(os.path.join(d, "files", "nodelist.zip"), "wb") as f:
        f.write(b"hello\n")
    config = os.path.join(work, "settings.reg")
    path = files_path or os.path.join(d, "files") + "/"
    with open(config, "wb") as f:
        f.write(b'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Quarrow\\Brindle]\r\n'
                b'"FilePath"="' + path.encode() + b'"\r\n'
                b'"Language"=dword:00000000\r\n')
    return d, config


def start(work, **kw):
    d, config = make_fixture(work, **kw)
    t = Tui(work, config)
    check(t.wait_for("a.tic", "d.tic", "Tics in list"), "main window up")
    return d, config, t


def to_tic(t, name):
    # From the top of the main list: ../ files/ sub/ the separator, then the tics.
    t.send(DOWN * (4 + TICS.index(name)))
    t.settle(0.1)


def letters_on_a_button_do_nothing(work):
    d, config, t = start(work)
    to_tic(t, "a.tic")
    t.send("\r")
    check(t.wait_for("Tic: a.tic", "nodelist.zip"), "TIC window open, the focus on OK")
    t.send("ftiq")  # the letters of Delete File, Delete Tic, File Info, and q
    t.settle(0.5)
    check(os.path.exists(os.path.join(d, "files", "nodelist.zip")), "f deleted no file")
    check(os.path.exists(os.path.join(d, "a.tic")), "t deleted no tic")
    check("Tic: a.tic" in t.text() and "File: nodelist.zip" not in t.text(),
          "no window opened or closed by a bare letter")
    t.send(ESC + "o")
    check(t.wait_for("Tics in list", gone=("Tic: a.tic",)), "Alt+O still presses OK")
    t.send("q")
    t.settle(0.5)
    check(t.child.isalive() and "Tics in list" in t.text(), "q alone leaves nothing")
    t.send(F10)
    check(t.wait_end() == 0, "F10 leaves as Exit does")


def shared_letters_move_the_focus(work):
    d, config, t = start(work)
    t.send(ESC + "t")
    check(t.wait_for("Settings", "Item 1"), "Settings window open")
    checked = t.text().count("[x]")
    # &Cancel and In&clude share c; &Exclude and It&em 2 share e: each press moves on.
    for keys in (ESC + "c", ESC + "c", ESC + "c", ESC + "e", ESC + "e", ESC + "e"):
        t.send(keys)
        t.settle(0.15)
        check("Settings" in t.text() and t.text().count("[x]") == checked,
              f"{keys!r} pressed nothing")
    # The language box to Russian, then the Russian &До and Время/&Дата share д.
    t.send(ESC + ESC)
    check(t.wait_for("Tics in list", gone=("Item 1",)), "Settings closed by Escape twice")
    t.send("\t" * 5 + DOWN)
    check(t.wait_for("Язык:"), "Russian")
    t.send(ESC + "у")  # &Установки
    check(t.wait_for("Item 1", "Отменить"), "Russian Settings window open")
    checked = t.text().count("[x]")
    for keys in (ESC + "д", ESC + "д", ESC + "Д"):
        t.send(keys)
        t.settle(0.15)
        check("Отменить" in t.text() and t.text().count("[x]") == checked,
              f"Russian {keys!r} pressed nothing")
    t.send(ESC + ESC + ESC + ESC)
    check(t.wait_end() == 0, "ended")


def escape_waits_a_second_for_its_letter(work):
    d, config, t = start(work)
    # Escape, and the letter half a second later: Alt and the letter.
    t.send(ESC)
    time.sleep(0.5)
    t.send("a")
    check(t.wait_for("Save to readme.txt"), "Escape then a opens About")
    # Escape twice closes at once: the letter after it is no Alt.
    t.send(ESC + ESC + "a")
    check(t.wait_for("Tics in list", gone=("Save to readme.txt",)), "Escape twice closed About")
    t.settle(1.5)
    check("Save to readme.txt" not in t.text(), "the letter after Escape twice was no Alt")
    # An arrow whose ESC arrives apart from the rest is the arrow.
    t.send(UP * 10 + DOWN * 4)
    t.settle(0.2)
    check(t.current() == "a.tic", "on a.tic")
    t.send(ESC)
    time.sleep(0.04)
    t.send("OB")
    t.settle(0.3)
    check(t.child.isalive() and t.current() == "b.tic", "a split arrow moved, no Escape")
    t.send(ESC)
    time.sleep(0.04)
    t.send("[B")
    t.settle(0.3)
    check(t.child.isalive() and t.current() == "c.tic", "a split CSI arrow moved, no Escape")
    # Escape alone waits for its second, then acts.
    t.send(ESC)
    t.settle(0.3)
    check(t.child.isalive(), "a lone Escape waits")
    check(t.wait_end() == 0, "a lone Escape ends the program once the second has passed")


def enter_on_the_same_file_list_opens_its_tic(work):
    d, config, t = start(work)
    to_tic(t, "a.tic")
    t.send("\r")
    check(t.wait_for("Tic: a.tic"), "TIC window")
    t.send(ESC + "i")
    check(t.wait_for("File: nodelist.zip", "d.tic"), "same-file window")
    t.send(DOWN + DOWN + "\r")  # c.tic
    check(t.wait_for("Tic: c.tic"), "Enter on the list opened the current tic")
    t.send(ESC + "o")
    check(t.wait_for("File: nodelist.zip", gone=("Tic: c.tic",)), "back in the same-file window")
    t.send("\t\r")  # away from the list: Enter is OK
    check(t.wait_for("Tic: a.tic", gone=("File: nodelist.zip",)), "Enter elsewhere is OK")
    check(all(os.path.exists(os.path.join(d, n)) for n in TICS), "nothing deleted")
    t.send(F10)
    t.wait_end()


def marks_are_made_by_the_user_and_deleted_exactly(work):
    d, config, t = start(work)
    to_tic(t, "a.tic")
    check(t.marked() == [], "moving marked nothing")
    t.send(DELETE)
    t.settle()
    check(all(os.path.exists(os.path.join(d, n)) for n in TICS), "Delete with no mark took nothing")
    t.send(INSERT + INSERT + INSERT)  # a, b, c marked; on d
    t.send(UP + INSERT)  # c unmarked again, Insert moves on
    t.settle()
    check(t.marked() == ["a.tic", "b.tic"], f"the mark column shows a and b: {t.marked()}")
    t.send(" ")  # Space marks without moving
    t.settle()
    check(t.marked() == ["a.tic", "b.tic", "d.tic"], f"Space marked d: {t.marked()}")
    t.send(" ")
    t.send(DELETE)
    check(t.wait_for("c.tic", gone=("a.tic", "b.tic")), "a and b gone from the list")
    check([n for n in TICS if os.path.exists(os.path.join(d, n))] == ["c.tic", "d.tic"],
          "exactly the marked tics deleted")
    t.send(DELETE)
    t.settle()
    check(os.path.exists(os.path.join(d, "c.tic")) and os.path.exists(os.path.join(d, "d.tic")),
          "a second Delete took nothing")
    t.send(F10)
    t.wait_end()


def ctrl_l_repaints(work):
    d, config, t = start(work)
    t.stream.feed("\x1b[6;10HSCRIBBLED BY ANOTHER PROGRAM")  # as a write to the terminal
    t.send(DOWN)
    t.settle()
    check("SCRIBBLED" in t.text(), "what another program wrote stays without a repaint")
    t.send("\x0c")
    check(t.wait_for("Tics in list", gone=("SCRIBBLED",)), "Ctrl+L repainted the whole screen")
    t.send(F10)
    t.wait_end()


def typing_finds_entries(work):
    d, config, t = start(work, extra=["dd.tic", "subway.tic"])
    t.send("d")
    t.settle()
    check(t.current() == "d.tic", f"d went to d.tic: {t.current()}")
    t.send("d")
    t.settle()
    check(t.current() == "dd.tic", f"dd went on to dd.tic: {t.current()}")
    time.sleep(1.3)
    t.send("SU")  # a pause starts again; letter case ignored
    t.settle()
    check(t.current() == "sub/", f"su after a pause went to sub/: {t.current()}")
    t.send("/WAY")
    check(t.wait_for("Search: WAY"), "the search text on the bottom line while typed")
    t.send("\r")
    t.settle()
    check(t.current() == "subway.tic", f"/ found subway.tic: {t.current()}")
    t.send("/b.t\r")
    t.settle()
    check(t.current() == "b.tic", f"/ found b.tic: {t.current()}")
    t.send("n")
    t.settle()
    check(t.current() == "b.tic", "n with one match stays on it")
    t.send("/.tic\rn")
    t.settle()
    check(t.current() == "d.tic", f"n found the next match: {t.current()}")
    check(all(os.path.exists(os.path.join(d, n)) for n in TICS), "nothing deleted")
    t.send(F10)
    t.wait_end()


def titles_and_the_notice_fit_their_cells(work):
    long_name = "x\x01" * 60 + ".tic"
    d, config, t = start(work, extra=[long_name])
    t.send("/x\r\r")
    check(t.wait_for("Tic: x^Ax^A"), "a control byte shown as ^A in the title")
    top = t.screen.display[0]
    check(top.startswith("┌") and top.endswith("┐") and len(top) == 80,
          f"the title stays inside the frame: {top!r}")
    t.send(ESC + "o")
    check(t.wait_for("Tics in list"), "back")
    t.resize(10, 30)
    check(t.wait_for("too small"), "too small says so")
    lines = [line.rstrip() for line in t.screen.display if line.strip()]
    check("needs 40x12" in " ".join(lines), f"the notice reads whole: {lines}")
    t.send(ESC)
    check(t.wait_end() == 0, "Escape on the notice ends the program")
    check(b'"FilePath"' in open(config, "rb").read(), "settings stored")


def the_files_path_keeps_its_end(work):
    deep = os.path.join(work, "d", "files", *(["a-rather-long-directory-name"] * 4), "the-end")
    d, config = make_fixture(work, files_path=deep + "/")
    os.makedirs(deep)
    t = Tui(work, config)
    check(t.wait_for("the-end/"), "the end of the files path shown")
    row = next((line for line in t.screen.display if "the-end/" in line), "")
    check("<" in row, f"the start gave way: {row!r}")
    t.send(F10)
    t.wait_end()


def f1_shows_the_keys_and_a_hint_stands_below(work):
    d, config, t = start(work)
    check("F1 Keys" in t.screen.display[-1], f"the key hint: {t.screen.display[-1]!r}")
    t.send(F1)
    check(t.wait_for("Keys", "Ctrl+K", "Insert"), "F1 shows the main window's keys")
    t.send(ESC + ESC)
    check(t.wait_for("Tics in list", gone=("Ctrl+K",)), "closed")
    t.send("\t" * 5 + DOWN)
    check(t.wait_for("Язык:"), "Russian")
    t.send("\t" * 3)  # round to the list
    t.send("?")
    check(t.wait_for("Клавиши", "Ctrl+K"), "? shows the keys in Russian")
    t.send(ESC + ESC)
    t.send(F10)
    check(t.wait_end() == 0, "F10")
    check(b'"Language"=dword:00000001' in open(config, "rb").read(), "F10 stored the settings")


for part in [globals()[p] for p in (sys.argv[2:] or [
        "letters_on_a_button_do_nothing", "shared_letters_move_the_focus",
        "escape_waits_a_second_for_its_letter", "enter_on_the_same_file_list_opens_its_tic",
        "marks_are_made_by_the_user_and_deleted_exactly", "ctrl_l_repaints",
        "typing_finds_entries", "titles_and_the_notice_fit_their_cells",
        "the_files_path_keeps_its_end", "f1_shows_the_keys_and_a_hint_stands_below"])]:
    with tempfile.TemporaryDirectory() as work:
        part(work)

finish()
