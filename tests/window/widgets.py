"""The editor's panels and widgets as found in pictures of its window, by
their colours under Dear ImGui's default dark style; and the length of a
line of text from its ink."""

import re

from PIL import ImageChops

from harness import wait_until

# Dear ImGui's built-in font: 13 px lines, and glyphs that all advance by 7 px.
FONT = 13
CHAR_W = 7

# The clear colour 0.1 and the default dark style's colours over the panel
# background, as llvmpipe blends them into 8-bit channels.
CLEAR = (26, 26, 26)
BUTTON = (36, 70, 110)
FRAME = (29, 47, 73)
TEXT = (255, 255, 255)
TOLERANCE = 2

# A modal question, drawn over the rest of the window once that is dimmed all
# the way (Dear ImGui fades the dimming in): the clear colour dimmed, and the
# question's title bar, border and buttons over its background.
DIMMED_CLEAR = (88, 88, 88)
MODAL_TITLE = (41, 74, 122)
MODAL_BORDER = (67, 67, 76)
MODAL_BUTTON = (40, 74, 114)
# The frame around the answer the keyboard has marked.
MARK = (66, 150, 250)


class Rect:
    def __init__(self, x, y, w, h):
        self.x, self.y, self.w, self.h = x, y, w, h

    def __eq__(self, other):
        return (self.x, self.y, self.w, self.h) == (other.x, other.y, other.w, other.h)

    def __repr__(self):
        return "Rect(%d, %d, %d, %d)" % (self.x, self.y, self.w, self.h)

    @property
    def right(self):
        return self.x + self.w

    @property
    def bottom(self):
        return self.y + self.h

    def box(self):
        return self.x, self.y, self.right, self.bottom

    def center(self):
        return self.x + self.w // 2, self.y + self.h // 2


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


def find_in(image, rect, colour, min_size):
    return regions(colour_mask(image.crop(rect.box()), colour), min_size, (rect.x, rect.y))


def bounding_box(mask, origin):
    """The rectangle around all of a mask's set pixels, at `origin`, or None."""
    box = mask.getbbox()
    if box is None:
        return None
    return Rect(origin[0] + box[0], origin[1] + box[1], box[2] - box[0], box[3] - box[1])


def ink(image, rect):
    """The bounding rectangle of the text pixels in `rect`, or None."""
    return bounding_box(colour_mask(image.crop(rect.box()), TEXT), (rect.x, rect.y))


def text_cells(image, rect):
    """How many glyph cells the ink of the one line of text in `rect` spans,
    0 for none: the length of a line that ends in no space. A glyph's ink
    starts past its cell's left edge and ends before the next one."""
    found = ink(image, rect)
    return 0 if found is None else -(-found.w // CHAR_W)


def text_rows(image, rect):
    """The ink of each line of text in `rect`, from the top: the runs of
    pixel rows that hold ink. A line without ink is not among them."""
    mask = colour_mask(image.crop(rect.box()), TEXT)
    width = rect.w
    data = mask.tobytes()
    inked = [any(data[y * width:(y + 1) * width]) for y in range(rect.h)]
    rows, top = [], None
    for y, has_ink in enumerate(inked + [False]):
        if has_ink and top is None:
            top = y
        elif not has_ink and top is not None:
            rows.append(bounding_box(mask.crop((0, top, width, y)), (rect.x, rect.y + top)))
            top = None
    return rows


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


def title_bar(image, panel):
    """The panel's title bar: its rows from the top down to the first whose
    most common colour is the panel's background."""
    def commonest(box):
        return max(image.crop(box).getcolors(box[2] * box[3]))[1]
    background = commonest(panel.box())
    for height in range(1, panel.h):
        if commonest((panel.x, panel.y + height, panel.right, panel.y + height + 1)) == background:
            return Rect(panel.x, panel.y, panel.w, height)
    raise AssertionError("no title bar above a background in %r" % panel)


class FoundLayout:
    """Both panels and their widgets as found in a picture of the window."""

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
        self.main_title = title_bar(image, self.main)
        # The collapse arrow: the leftmost ink in the title bar.
        self.collapse_arrow = min(find_in(image, self.main_title, TEXT, 1), key=lambda r: r.x)
        self.save_project, self.load_project = self._widgets(image, self.main, BUTTON, 2)
        self.path_field, self.text_field = self._widgets(image, self.editor, FRAME, 2)
        self.save, self.load = self._widgets(image, self.editor, BUTTON, 2)
        # Right of the buttons, the last load's or save's outcome; below them,
        # "Unsaved changes" or a read-only document's notice. Inside the
        # panel's one-pixel border.
        self.outcome_line = Rect(self.load.right, self.load.y,
                                 self.editor.right - 1 - self.load.right, self.load.h)
        self.status_line = Rect(self.editor.x + 1, self.load.bottom, self.editor.w - 2,
                                self.editor.bottom - 1 - self.load.bottom)

    @staticmethod
    def _widgets(image, panel, colour, count):
        found = find_in(image, panel, colour, FONT)
        if len(found) != count:
            raise AssertionError("expected %d widgets of %r in %r, found %r"
                                 % (count, colour, panel, found))
        return found


class FoundModal:
    """The one modal question in a picture of the dimmed window: its
    rectangle, title bar, message line and buttons."""

    def __init__(self, image):
        titles = regions(colour_mask(image, MODAL_TITLE), FONT)
        if len(titles) != 1:
            raise AssertionError("expected one modal title bar, found %r" % titles)
        self.title_line = titles[0]
        title = self.title_line
        # Its border: a line of another colour around the title bar, then the
        # sides and the bottom.
        below = Rect(title.x - 1, title.bottom, title.w + 2, image.size[1] - title.bottom)
        border = max(find_in(image, below, MODAL_BORDER, FONT), key=lambda r: r.h, default=None)
        if border is None or (border.x, border.w) != (below.x, below.w):
            raise AssertionError("no modal border below %r: %r" % (title, border))
        top = title.y - 1
        self.rect = Rect(border.x, top, border.w, border.bottom - top)
        self.buttons = find_in(image, self.rect, MODAL_BUTTON, FONT)
        if not self.buttons:
            raise AssertionError("no buttons in the modal %r" % self.rect)
        # Between the title bar and the buttons, inside the border.
        buttons_top = min(b.y for b in self.buttons)
        self.message_line = Rect(border.x + 1, title.bottom, border.w - 2,
                                 buttons_top - title.bottom)
        # The buttons the keyboard's mark frames, a few pixels outside them.
        self.marked = [i for i, b in enumerate(self.buttons)
                       if find_in(image, Rect(b.x - 4, b.y - 4, b.w + 8, b.h + 8), MARK, 1)]


def corner(image):
    """The pixel in the window's corner, where no panel is."""
    return image.getpixel((image.size[0] - 1, image.size[1] - 1))


def picture(app):
    """The window's picture with the pointer parked where no panel is, so
    that no widget shows hover: once the GUI has settled after the pointer's
    move, or at once if the pointer was parked there already."""
    app.park_pointer()
    return app.image()


def picture_with_layout(app):
    """The window's picture, as picture() takes it, and what it shows."""
    image = picture(app)
    return image, FoundLayout(image)


def wait_modal(app):
    """The window's picture and the modal question in it, once the window
    behind it is dimmed all the way."""
    def found():
        image = picture(app)
        if any(abs(v - c) > TOLERANCE for v, c in zip(corner(image), DIMMED_CLEAR)):
            return None
        return image, FoundModal(image)
    return wait_until("a modal question over the dimmed window", found)


def wait_no_modal(app):
    """The window's picture once no question dims it."""
    def undimmed():
        image = picture(app)
        return image if corner(image) == CLEAR else None
    return wait_until("the window without a modal question", undimmed)
