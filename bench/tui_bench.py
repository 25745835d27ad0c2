#!/usr/bin/python3
"""brindle-tui's speed in a pseudo-terminal: start to the first full screen with 32000
tics against an empty directory, a key in the main list redrawn, and resident memory.
With --large, the start with 320000 tics as well, taking turns with the other two, and
its resident memory. Medians, with the interquartile range on lines of their own.
Usage: bench/tui_bench.py [--large] BUILD_DIR [COUNT]"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

import pexpect
import pyte

args = sys.argv[1:]
large = "--large" in args
args = [a for a in args if a != "--large"]
build = os.path.abspath(args[0])
count = int(args[1]) if len(args) > 1 else 32000
LARGE = 320000
# The two starts take turns, run after run, so that each sees the same load.
RUNS = 11
tui = os.path.join(build, "brindle-tui")
gen = os.path.join(build, "bench", "brindle_bench_gen")


def spawn(directory, config):
    env = dict(os.environ, TERM="xterm", LANG="C.UTF-8", NCURSES_NO_UTF8_ACS="1")
    child = pexpect.spawn(tui, ["--config", config], cwd=directory, env=env,
                          dimensions=(24, 80), encoding=None, timeout=30)
    child.delaybeforesend = None  # pexpect waits 50 ms before each send otherwise
    return child


def started(directory, config, expect_count):
    """Seconds from the spawn until the screen shows the list's count, and the child."""
    screen = pyte.Screen(80, 24)
    stream = pyte.ByteStream(screen)
    t0 = time.perf_counter()
    child = spawn(directory, config)
    while True:
        try:
            stream.feed(child.read_nonblocking(1 << 16, timeout=10))
        except pexpect.TIMEOUT:
            raise SystemExit("no first screen")
        text = "\n".join(screen.display)
        if "Tics in list" in text and any(l.rstrip(" │").endswith("  " + str(expect_count)) for l in screen.display):
            return time.perf_counter() - t0, child


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def key_times(child, presses=60):
    times = []
    for i in range(presses):
        key = b"\x1bOB" if i % 2 == 0 else b"\x1bOA"
        t0 = time.perf_counter()
        child.send(key)
        child.read_nonblocking(1 << 16, timeout=5)
        last = time.perf_counter()
        # The rest of the redraw, until the terminal has been quiet for a moment.
        while True:
            try:
                child.read_nonblocking(1 << 16, timeout=0.003)
                last = time.perf_counter()
            except pexpect.TIMEOUT:
                break
        times.append(last - t0)
    return times


def quartiles(values):
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], q[2]


def make_tics(work, name, n):
    """A generated directory of n tics: its tics folder and the number of tics listed."""
    full = os.path.join(work, name)
    subprocess.run([gen, full, str(n)], check=True, stdout=subprocess.DEVNULL)
    tics = full
    for sub in ("tics", "inbound"):
        if os.path.isdir(os.path.join(full, sub)):
            tics = os.path.join(full, sub)
    return full, tics, sum(1 for n in os.listdir(tics) if n.lower().endswith(".tic"))


def stop(child):
    child.send(b"\x1b")
    child.expect(pexpect.EOF)
    child.close()


with tempfile.TemporaryDirectory() as work:
    empty = os.path.join(work, "empty")
    os.makedirs(empty)
    full, tics, listed = make_tics(work, "full", count)
    cases = [("empty", empty, 0), ("full", tics, listed)]
    if large:
        _, large_tics, large_listed = make_tics(work, "large", LARGE)
        cases.append(("large", large_tics, large_listed))
    config = os.path.join(work, "settings.reg")
    with open(config, "wb") as f:
        f.write(b'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Quarrow\\Brindle]\r\n'
                b'"FilePath"="' + full.encode() + b'/"\r\n')
    runs = {name: [] for name, _, _ in cases}
    for _ in range(RUNS):
        for name, directory, n in cases:
            seconds, child = started(directory, config, n)
            runs[name].append(seconds)
            stop(child)
    seconds, child = started(tics, config, listed)
    rss = rss_kb(child.pid)
    keys = key_times(child)
    stop(child)
    e, f = statistics.median(runs["empty"]), statistics.median(runs["full"])
    print(f"start, empty directory: {e * 1000:.1f} ms (median of {RUNS})")
    print(f"start, {listed} tics:     {f * 1000:.1f} ms, ratio {f / e:.2f} (target 1.5)")
    print(f"key in the main list: {statistics.median(keys) * 1000:.2f} ms median, "
          f"{max(keys) * 1000:.2f} ms worst of {len(keys)} (target 10 ms median)")
    print(f"resident memory with {listed} tics: {rss / 1024:.1f} MB (target 20 MB)")
    for name, _, n in cases:
        lo, hi = quartiles(runs[name])
        print(f"start IQR, {n} tics: {lo * 1000:.1f} to {hi * 1000:.1f} ms")
    if large:
        seconds, child = started(large_tics, config, large_listed)
        large_rss = rss_kb(child.pid)
        stop(child)
        g = statistics.median(runs["large"])
        lo, hi = quartiles(runs["large"])
        print(f"start, {large_listed} tics:    {g * 1000:.1f} ms (IQR {lo * 1000:.1f} to "
              f"{hi * 1000:.1f}), ratio {g / e:.2f} (target 2.5)")
        print(f"resident memory with {large_listed} tics: {large_rss / 1024:.1f} MB (target 30 MB)")
