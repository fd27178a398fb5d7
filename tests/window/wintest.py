"""Shared pieces of the real-window tests: command line, working directories,
and where the panels' widgets land for a given layout.

Every test script is run as  test_x.py BINARY RES_DIR [unittest arguments].
"""

import os
import shutil
import sys
import tempfile
import unittest

import xharness

BINARY = None
RES_DIR = None


def main():
    global BINARY, RES_DIR
    if len(sys.argv) < 3:
        sys.exit("usage: %s BINARY RES_DIR [unittest arguments]" % sys.argv[0])
    BINARY = os.path.abspath(sys.argv[1])
    RES_DIR = os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)


class WorkDir:
    """A fresh temporary working directory, removed afterwards."""

    def __init__(self, with_res=False):
        self._tmp = tempfile.TemporaryDirectory(prefix="velkor-cwd-")
        self.path = self._tmp.name
        if with_res:
            shutil.copytree(RES_DIR, self.file("res"))

    def file(self, name):
        return os.path.join(self.path, name)

    def write(self, name, data):
        path = self.file(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def read(self, name):
        with open(self.file(name), "rb") as f:
            return f.read()

    def listing(self):
        return sorted(os.listdir(self.path))

    def cleanup(self):
        self._tmp.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.cleanup()


def wait_file(workdir, name, expected, deadline=xharness.DEADLINE):
    """Waits until the file holds exactly `expected`; fails with what it holds."""
    def read():
        try:
            return workdir.read(name)
        except FileNotFoundError:
            return None
    try:
        xharness.wait_until("%s to hold %r" % (name, expected), lambda: read() == expected, deadline)
    except xharness.HarnessError:
        raise AssertionError("%s holds %r, expected %r" % (name, read(), expected)) from None


# Dear ImGui's default style with its built-in 13 px font, whose glyphs all
# advance by 7 px.
FONT = 13
CHAR_W = 7
FRAME_PAD = (4, 3)
ITEM_SPACING = (8, 4)
WINDOW_PAD = (8, 8)
TITLE_H = FONT + 2 * FRAME_PAD[1]
FRAME_H = FONT + 2 * FRAME_PAD[1]


class Rect:
    def __init__(self, x, y, w, h):
        self.x, self.y, self.w, self.h = x, y, w, h

    def center(self):
        return self.x + self.w // 2, self.y + self.h // 2

    def contains(self, px, py):
        return self.x <= px < self.x + self.w and self.y <= py < self.y + self.h


def button_width(label):
    return len(label) * CHAR_W + 2 * FRAME_PAD[0]


class Layout:
    """Both panels placed through imgui.ini, and their widgets' rectangles."""

    def __init__(self, main_pos=(20, 20), main_size=(300, 120),
                 editor_pos=(340, 20), editor_size=(600, 320)):
        self.main = Rect(*main_pos, *main_size)
        self.editor = Rect(*editor_pos, *editor_size)

        # Main panel: the welcome line, then one button per line.
        x = self.main.x + WINDOW_PAD[0]
        y = self.main.y + TITLE_H + WINDOW_PAD[1] + FONT + ITEM_SPACING[1]
        self.save_project = Rect(x, y, button_width("Save Project"), FRAME_H)
        y += FRAME_H + ITEM_SPACING[1]
        self.load_project = Rect(x, y, button_width("Load Project"), FRAME_H)

        # Code Editor: path field (default item width, 65% of the window),
        # text field of 16 lines across the content width, then the buttons.
        x = self.editor.x + WINDOW_PAD[0]
        y = self.editor.y + TITLE_H + WINDOW_PAD[1]
        self.path_field = Rect(x, y, int(self.editor.w * 0.65), FRAME_H)
        y += FRAME_H + ITEM_SPACING[1]
        self.text_field = Rect(x, y, self.editor.w - 2 * WINDOW_PAD[0], 16 * FONT)
        y += 16 * FONT + ITEM_SPACING[1]
        self.save = Rect(x, y, button_width("Save"), FRAME_H)
        self.load = Rect(x + self.save.w + ITEM_SPACING[0], y, button_width("Load"), FRAME_H)

    def ini(self):
        def section(name, r):
            return "[Window][%s]\nPos=%d,%d\nSize=%d,%d\nCollapsed=0\n\n" % (name, r.x, r.y, r.w, r.h)
        return (section("VelkorGameEngine", self.main) + section("Code Editor", self.editor)).encode()
