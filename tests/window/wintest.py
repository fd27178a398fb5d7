"""Shared pieces of the real-window tests: command line, working directories,
where the panels' widgets land for a given layout, and finding them on the
screen by their colours.

Every test script is run as  test_x.py BINARY RES_DIR [unittest arguments].
"""

import os
import re
import shutil
import sys
import tempfile
import unittest

from PIL import ImageChops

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


class SharedXvfb(unittest.TestCase):
    """Test cases whose programs all run on one Xvfb, self.x."""

    @classmethod
    def setUpClass(cls):
        cls.x = xharness.Xvfb()

    @classmethod
    def tearDownClass(cls):
        cls.x.close()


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

    # Dear ImGui reads and writes imgui.ini as text: CRLF lines on Windows.
    def read_text(self, name):
        return xharness.text_lines(self.read(name), xharness.is_windows(BINARY))

    def write_text(self, name, data):
        if xharness.is_windows(BINARY):
            data = data.replace(b"\n", b"\r\n")
        return self.write(name, data)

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

    def __eq__(self, other):
        return (self.x, self.y, self.w, self.h) == (other.x, other.y, other.w, other.h)

    def __repr__(self):
        return "Rect(%d, %d, %d, %d)" % (self.x, self.y, self.w, self.h)

    def box(self):
        return self.x, self.y, self.x + self.w, self.y + self.h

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
        # Right of the buttons, the last load's or save's outcome; on the line
        # below, "Unsaved changes" or a read-only document's notice.
        right = self.editor.x + self.editor.w - WINDOW_PAD[0]
        outcome_x = self.load.x + self.load.w + ITEM_SPACING[0]
        self.outcome_line = Rect(outcome_x, y + FRAME_PAD[1], right - outcome_x, FONT)
        y += FRAME_H + ITEM_SPACING[1]
        self.status_line = Rect(x, y, right - x, FONT)

    def ini(self):
        def section(name, r):
            return "[Window][%s]\nPos=%d,%d\nSize=%d,%d\nCollapsed=0\n\n" % (name, r.x, r.y, r.w, r.h)
        return (section("VelkorGameEngine", self.main) + section("Code Editor", self.editor)).encode()


# The clear colour 0.1 and the default dark style's colours over the panel
# background, as llvmpipe blends them into 8-bit channels.
CLEAR = (26, 26, 26)
BUTTON = (36, 70, 110)
FRAME = (29, 47, 73)
TEXT = (255, 255, 255)
TOLERANCE = 2


def colour_mask(image, colour):
    """A mask ("L", 255 where the pixel is within TOLERANCE of `colour`)."""
    bands = [band.point(lambda v, c=c: 255 if abs(v - c) <= TOLERANCE else 0)
             for band, c in zip(image.split(), colour)]
    return ImageChops.multiply(ImageChops.multiply(bands[0], bands[1]), bands[2])


def regions(mask, min_size=1, origin=(0, 0)):
    """Bounding rectangles of the 4-connected areas of a mask, at least
    min_size pixels wide and high, in reading order."""
    width, height = mask.size
    data = mask.tobytes()
    parent, boxes, above = [], [], []

    def root(i):
        while parent[i] != i:
            parent[i] = parent[parent[i]]
            i = parent[i]
        return i

    for y in range(height):
        row = []
        for run in re.finditer(rb"[^\x00]+", data[y * width:(y + 1) * width]):
            i = len(parent)
            parent.append(i)
            boxes.append([run.start(), y, run.end(), y + 1])
            for j, start, end in above:
                if start < run.end() and run.start() < end:
                    parent[root(j)] = root(i)
            row.append((i, run.start(), run.end()))
        above = row
    merged = {}
    for i, (x0, y0, x1, y1) in enumerate(boxes):
        box = merged.setdefault(root(i), [x0, y0, x1, y1])
        box[:] = min(box[0], x0), min(box[1], y0), max(box[2], x1), max(box[3], y1)
    found = [Rect(origin[0] + x0, origin[1] + y0, x1 - x0, y1 - y0)
             for x0, y0, x1, y1 in merged.values()
             if x1 - x0 >= min_size and y1 - y0 >= min_size]
    return sorted(found, key=lambda r: (r.y, r.x))


def text_cells(image, line):
    """How many glyph cells the ink of a line of text spans from its start,
    0 for none: the length of a line whose last character is not a space."""
    found = find_in(image, line, TEXT, 1)
    if not found:
        return 0
    return -(-(max(r.x + r.w for r in found) - line.x) // CHAR_W)


def find_panels(image):
    """The panels: the areas that differ from the clear colour, each of which
    must be a filled rectangle."""
    mask = ImageChops.invert(colour_mask(image, CLEAR))
    panels = regions(mask)
    for panel in panels:
        covered = mask.crop(panel.box()).histogram()[255]
        if covered != panel.w * panel.h:
            raise AssertionError("%r is no filled rectangle: panels overlap, or more is drawn"
                                 % panel)
    return panels


def find_in(image, rect, colour, min_size):
    return regions(colour_mask(image.crop(rect.box()), colour), min_size, (rect.x, rect.y))


class FoundLayout:
    """Both panels and their widgets as found in a picture of the window,
    with the same names as Layout."""

    def __init__(self, image):
        panels = find_panels(image)
        if len(panels) != 2:
            raise AssertionError("expected two separate panels, found %r" % panels)
        # Only the Code Editor has text fields; the buttons have labels, so
        # their areas are all larger than a glyph's hollows.
        with_fields = [p for p in panels if find_in(image, p, FRAME, FONT)]
        if len(with_fields) != 1:
            raise AssertionError("no single panel with text fields among %r" % panels)
        self.editor = with_fields[0]
        self.main = next(p for p in panels if p is not self.editor)
        self.save_project, self.load_project = self._widgets(image, self.main, BUTTON, 2)
        self.path_field, self.text_field = self._widgets(image, self.editor, FRAME, 2)
        self.save, self.load = self._widgets(image, self.editor, BUTTON, 2)

    @staticmethod
    def _widgets(image, panel, colour, count):
        found = find_in(image, panel, colour, FONT)
        if len(found) != count:
            raise AssertionError("expected %d widgets of %r in %r, found %r"
                                 % (count, colour, panel, found))
        return found


# A modal question, drawn over the rest of the window once that is dimmed all
# the way (Dear ImGui fades the dimming in): the clear colour dimmed, and the
# question's title bar, border and buttons over its background.
DIMMED_CLEAR = (88, 88, 88)
MODAL_TITLE = (41, 74, 122)
MODAL_BORDER = (67, 67, 76)
MODAL_BUTTON = (40, 74, 114)


class FoundModal:
    """The one modal question in a picture of the dimmed window: its
    rectangle, title line, message line and buttons."""

    def __init__(self, image):
        titles = regions(colour_mask(image, MODAL_TITLE), FONT)
        if len(titles) != 1:
            raise AssertionError("expected one modal title bar, found %r" % titles)
        title = titles[0]
        # Its border: a line of another colour around the title bar, then the
        # sides and the bottom.
        below = Rect(title.x - 1, title.y + title.h, title.w + 2, image.size[1] - title.y - title.h)
        border = max(find_in(image, below, MODAL_BORDER, FONT), key=lambda r: r.h, default=None)
        if border is None or (border.x, border.w) != (below.x, below.w):
            raise AssertionError("no modal border below %r: %r" % (title, border))
        top = title.y - 1
        self.rect = Rect(border.x, top, border.w, border.y + border.h - top)
        self.title_line = Rect(border.x + FRAME_PAD[0], top + FRAME_PAD[1],
                               border.w - 2 * FRAME_PAD[0], FONT)
        self.message_line = Rect(border.x + WINDOW_PAD[0], top + TITLE_H + WINDOW_PAD[1],
                                 border.w - 2 * WINDOW_PAD[0], FONT)
        self.buttons = find_in(image, self.rect, MODAL_BUTTON, FONT)


def corner(image):
    """The pixel in the window's corner, where no panel is."""
    return image.getpixel((image.size[0] - 1, image.size[1] - 1))


def wait_modal(app):
    """The window's picture and the modal question in it, once the window
    behind it is dimmed all the way."""
    def found():
        image = look_only(app)
        if any(abs(v - c) > TOLERANCE for v, c in zip(corner(image), DIMMED_CLEAR)):
            return None
        return image, FoundModal(image)
    return xharness.wait_until("a modal question over the dimmed window", found)


def wait_no_modal(app):
    """The window's picture once no question dims it."""
    def undimmed():
        image = look_only(app)
        return image if corner(image) == CLEAR else None
    return xharness.wait_until("the window without a modal question", undimmed)


def look_only(app):
    """The window's picture with the pointer parked where no panel is, so
    that no widget shows hover."""
    app.move(app.size()[0] - 1, app.size()[1] - 1)
    app.wait_frames(3)
    return app.image()


def look(app):
    """The window's picture, as look_only takes it, and what it shows."""
    image = look_only(app)
    return image, FoundLayout(image)
