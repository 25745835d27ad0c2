#!/usr/bin/env python3
"""Checks that the source folders stay in their layers.

Each folder may include only itself and the folders below it, so no two folders include
each other, directly or round a loop; only the Qt front end includes Qt, only the
terminal front end includes curses; and no front end deletes a file itself (deletions
belong to the window models and the core below them)."""
import os
import re
import sys

# From the ground up; a folder sees the folders before it in its own list.
LAYERS = {
    'base': [],
    'tic': ['base'],
    'settings': ['base', 'tic'],
    'browse': ['base', 'tic', 'settings'],
    'windows': ['base', 'tic', 'settings', 'browse'],
    'app': ['base', 'tic', 'settings', 'browse', 'windows'],
    'toolkit': ['base', 'tic', 'settings', 'browse', 'windows', 'app'],
    'ui': ['base', 'tic', 'settings', 'browse', 'windows', 'app', 'toolkit'],
    'tui': ['base', 'tic', 'settings', 'browse', 'windows', 'app'],
    'cli': ['base', 'tic', 'settings', 'browse', 'windows', 'app'],
}
QT_FOLDERS = {'toolkit', 'ui'}
CURSES_FOLDERS = {'tui'}
FRONT_ENDS = {'toolkit', 'ui', 'tui', 'cli'}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
# What deletes a file: the system calls, the C library's remove, the core's own deletes.
DELETES = re.compile(r'\b(unlink|unlinkat|rmdir|fs::DeleteFile|fs::DeleteFileAt|DeleteAnnouncedFile'
                     r'|filesystem::remove(_all)?)\s*\('
                     r'|(?<![.>\w:])remove\s*\(')


def main(top):
    problems = []
    for folder, below in LAYERS.items():
        root = os.path.join(top, folder)
        if not os.path.isdir(root):
            continue
        for dirpath, _, names in os.walk(root):
            for name in names:
                if not name.endswith(('.h', '.cpp')):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, top)
                text = open(path, encoding='utf-8', errors='replace').read()
                for kind, target in INCLUDE.findall(text):
                    if kind == '"':
                        first = target.split('/')[0]
                        if '/' in target and first in LAYERS and first != folder and first not in below:
                            problems.append(f'{rel}: {folder}/ includes {target}, a folder above or beside it')
                    elif target.startswith('Q') and folder not in QT_FOLDERS:
                        problems.append(f'{rel}: includes Qt\'s <{target}> outside the Qt front end')
                    elif re.match(r'n?curses', target) and folder not in CURSES_FOLDERS:
                        problems.append(f'{rel}: includes <{target}> outside the terminal front end')
                if folder in FRONT_ENDS:
                    for line in text.splitlines():
                        code = line.split('//')[0]
                        if DELETES.search(code):
                            problems.append(f'{rel}: a front end deletes a file itself: {line.strip()}')
    for p in problems:
        print(p)
    print(f'{len(problems)} layer problems')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else '.'))
