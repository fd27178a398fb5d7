#!/usr/bin/python3 -B
"""Characters beyond the default font's, loaded and typed, in the window's
pixels: each drawn with a glyph of its own, a box where no font has it, and
the cursor, a click and a selection landing on the CJK characters drawn
there."""

import os
import sys
import unittest

from PIL import Image, ImageChops

import widgets
import window_test
import xserver

PLACEMENT = window_test.PanelPlacement(editor_size=(600, 320))

# Set by tests/CMakeLists.txt: whether the build's Dear ImGui has 32-bit
# characters; one of 16-bit characters makes those beyond U+FFFF into U+FFFD.
WIDE_CHARACTERS = os.environ.get("VELKOR_WIDE_CHARACTERS")
if WIDE_CHARACTERS not in ("0", "1"):
    sys.exit("VELKOR_WIDE_CHARACTERS must be 1 (Dear ImGui of 32-bit characters) or 0")

# Greek, Cyrillic, Japanese and an emoji, each on a line of its own below a
# question mark, with the columns each takes.
CHARACTERS = [("Greek", "\u03b1", 1), ("Cyrillic", "\u0416", 1), ("Japanese", "\u65e5", 2),
              ("emoji", "\U0001F600", 2)]
LINES = "?\n" + "".join(ch + "\n" for _, ch, _ in CHARACTERS)

# The fonts Debian's packages install; under Wine, placed in the Windows
# fonts folder: no colour emoji font is one stb_truetype draws, DejaVu Sans
# has the emoji in one colour.
DEBIAN_FONTS = ["/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"]

CJK_LINE = "\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8"  # 日本語テキスト
CJK_W = 2 * widgets.CHAR_W

# The text field's frame padding: where its first line starts.
PADDING_X, PADDING_Y = 4, 3


def installed_fonts():
    """The system's fonts natively (None); under Wine, Debian's placed."""
    return DEBIAN_FONTS if window_test.is_windows() else None


def cell(image, field, line, columns):
    """The picture of `columns` columns at the start of the text field's
    `line`, with a pixel of room on each side."""
    x = field.x + PADDING_X - 1
    y = field.y + PADDING_Y + line * widgets.FONT
    return image.crop((x, y, x + columns * widgets.CHAR_W + 2, y + widgets.FONT))


def ink(picture):
    """A mask of the pixels that differ from the picture's commonest colour,
    the field's background."""
    background = max(picture.getcolors(picture.size[0] * picture.size[1]))[1]
    flat = Image.new(picture.mode, picture.size, background)
    difference = ImageChops.difference(picture, flat).convert("L")
    return difference.point(lambda v: 255 if v > 40 else 0)


def coloured(picture):
    """Whether some pixel has a hue: neither grey nor the background's blue."""
    return any(max(p) - min(p) > 60 and not (p[2] > p[1] > p[0])
               for p in picture.getdata())


def is_box(mask):
    """Whether the ink is a hollow rectangle, and its width."""
    box = mask.getbbox()
    if box is None:
        return False, 0
    inner = mask.crop(box)
    width, height = inner.size
    for y in range(height):
        for x in range(width):
            edge = x in (0, width - 1) or y in (0, height - 1)
            if bool(inner.getpixel((x, y))) != edge:
                return False, width
    return True, width


def deactivate(app, found):
    """A click on the panel beside the buttons, so that no field is active."""
    app.click(found.editor.right - 10, found.save.y + 2)


class FontsTest(window_test.SharedXvfb):
    def check_drawn(self, image, field):
        """Each character's cells hold ink of a glyph of its own, unlike the
        question mark's; the pictures of the cells."""
        question = cell(image, field, 0, 2)
        self.assertIsNotNone(ink(question).getbbox(), "no question mark drawn")
        pictures = []
        for line, (name, _, columns) in enumerate(CHARACTERS, start=1):
            with self.subTest(name):
                picture = cell(image, field, line, 2)
                mask = ink(picture)
                self.assertIsNotNone(mask.getbbox(), "nothing drawn")
                self.assertFalse(mask.tobytes() == ink(question).tobytes(),
                                 "drawn as a question mark")
                self.assertFalse(is_box(mask)[0], "drawn as a character no font has")
                # Its ink keeps to its columns, with a pixel of room.
                self.assertLessEqual(mask.getbbox()[2], columns * widgets.CHAR_W + 2)
                if name == "emoji" and WIDE_CHARACTERS == "1":
                    # In colour where FreeType draws it; stb_truetype draws outlines only.
                    self.assertEqual(coloured(picture), not window_test.is_windows())
                pictures.append(picture)
        return pictures

    def test_loaded_and_typed_characters_are_drawn_with_glyphs_of_their_own(self):
        with window_test.WorkDir(with_res=True) as cwd:
            cwd.write("chars.txt", LINES.encode())
            cwd.write("empty.txt", b"")
            self.x.map_unicode_keys(LINES)
            with window_test.placed_editor(cwd, self.x, PLACEMENT,
                                           fonts=installed_fonts()) as (app, found):
                window_test.load_path(app, found, "chars.txt")
                loaded = self.check_drawn(widgets.picture(app), found.text_field)

                # The same typed into an empty document: the same pixels.
                window_test.set_path(app, found, "empty.txt")
                app.click(*found.load.center())
                app.click(*found.text_field.center())
                app.type_text(LINES.rstrip("\n"))
                deactivate(app, found)
                typed = self.check_drawn(widgets.picture(app), found.text_field)
                for (name, _, _), before, after in zip(CHARACTERS, loaded, typed):
                    with self.subTest(name):
                        self.assertTrue(after.tobytes() == before.tobytes(),
                                        "typed, drawn unlike loaded")
                app.send_close_request()
                self.assertEqual(app.stderr(), b"")

    def test_a_character_no_font_has_is_a_box_as_wide_as_its_columns(self):
        with window_test.WorkDir(with_res=True) as cwd:
            cwd.write("chars.txt", LINES.encode())
            with window_test.placed_editor(cwd, self.x, PLACEMENT, fonts=[]) as (app, found):
                window_test.load_path(app, found, "chars.txt")
                image = widgets.picture(app)
                question = ink(cell(image, found.text_field, 0, 2))
                for line, (name, _, columns) in enumerate(CHARACTERS, start=1):
                    with self.subTest(name):
                        if name == "emoji" and WIDE_CHARACTERS == "0":
                            columns = 1  # the replacement character the field holds
                        mask = ink(cell(image, found.text_field, line, 2))
                        self.assertFalse(mask.tobytes() == question.tobytes(),
                                         "drawn as a question mark")
                        self.assertEqual(is_box(mask), (True, columns * widgets.CHAR_W - 2))
                app.send_close_request()
                self.assertEqual(app.wait_exit(), 0)
                # fontconfig's configuration without a font says nothing.
                self.assertEqual(app.stderr(), b"")

    def test_a_combining_mark_is_drawn_over_its_letter(self):
        # "e" with a combining acute, then "x"; below, the same without the
        # acute. The mark's ink is in the e's cell alone: the x's cell is as
        # without it. File Path draws it as the text field does.
        marked = "e\u0301x"
        with window_test.WorkDir(with_res=True) as cwd:
            cwd.write("marks.txt", (marked + "\nex\n").encode())
            self.x.map_unicode_keys(marked)
            with window_test.placed_editor(cwd, self.x, PLACEMENT,
                                           fonts=installed_fonts()) as (app, found):
                field = found.text_field
                window_test.load_path(app, found, "marks.txt")
                window_test.set_path(app, found, marked)
                deactivate(app, found)
                image = widgets.picture(app)

                def cells(rect, line):
                    x = rect.x + PADDING_X
                    y = rect.y + PADDING_Y + line * widgets.FONT
                    return [image.crop((x + i * widgets.CHAR_W, y, x + (i + 1) * widgets.CHAR_W,
                                        y + widgets.FONT)) for i in range(2)]
                (letter, after), (plain, plain_after) = cells(field, 0), cells(field, 1)
                self.assertEqual(after.tobytes(), plain_after.tobytes(),
                                 "the mark's ink reaches the next cell")
                # The e's cell has the e's ink and more, above it.
                mark, e = ink(letter), ink(plain)
                self.assertEqual(ImageChops.multiply(mark, e).tobytes(), e.tobytes())
                extra = ImageChops.subtract(mark, e).getbbox()
                self.assertIsNotNone(extra, "no mark over the e")
                self.assertLess(extra[3], e.getbbox()[1] + 2, "the mark is not above the e")
                # The path field's first two cells: the same pixels.
                path = cells(found.path_field, 0)
                self.assertEqual([c.tobytes() for c in path], [letter.tobytes(), after.tobytes()])
                app.send_close_request()

    def test_cursor_click_and_selection_land_on_the_cjk_characters_drawn(self):
        with window_test.WorkDir(with_res=True) as cwd:
            cwd.write("cjk.txt", (CJK_LINE + "\n").encode())
            with window_test.placed_editor(cwd, self.x, PLACEMENT,
                                           fonts=installed_fonts()) as (app, found):
                field = found.text_field
                window_test.load_path(app, found, "cjk.txt")
                left = field.x + PADDING_X
                middle = field.y + PADDING_Y + widgets.FONT // 2
                line = widgets.Rect(left, field.y + PADDING_Y, 8 * CJK_W, widgets.FONT)
                before = widgets.picture(app).crop(line.box())

                # Into the left half of the third character: the cursor goes
                # before it, and what is typed there is drawn there, the rest
                # of the line one column on.
                app.click(left + 2 * CJK_W + 3, middle)
                app.type_text("X")
                app.ctrl("s")
                window_test.wait_saved(app, found, cwd, "cjk.txt",
                                       (CJK_LINE[:2] + "X" + CJK_LINE[2:] + "\n").encode())
                deactivate(app, found)
                after = widgets.picture(app).crop(line.box())
                self.assertEqual(after.crop((0, 0, 2 * CJK_W, line.h)).tobytes(),
                                 before.crop((0, 0, 2 * CJK_W, line.h)).tobytes())
                rest = 5 * CJK_W
                self.assertEqual(
                    after.crop((2 * CJK_W + widgets.CHAR_W, 0,
                                2 * CJK_W + widgets.CHAR_W + rest, line.h)).tobytes(),
                    before.crop((2 * CJK_W, 0, 2 * CJK_W + rest, line.h)).tobytes())

                # A drag from the line's start into the left half of the
                # fourth character selects the three before it: cut, the line
                # keeps the rest.
                app.drag((left + 1, middle), (left + 2 * CJK_W + widgets.CHAR_W + 3, middle))
                app.ctrl("x")
                app.ctrl("s")
                window_test.wait_saved(app, found, cwd, "cjk.txt", (CJK_LINE[2:] + "\n").encode())
                app.send_close_request()


if __name__ == "__main__":
    window_test.main()
