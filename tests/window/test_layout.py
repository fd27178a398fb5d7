#!/usr/bin/python3
"""Where the panels open: a first start without imgui.ini, a start with
imgui.ini, and the Code Editor at work while the main panel is collapsed.
Every click lands where the picture of the window shows the widget."""

import re
import sys
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean

import wintest  # noqa: E402
import xharness  # noqa: E402

STUB = b'{ "project": "VelkorGame" }'
SAVED = b"Project saved to project.json\n"
WIDE_LINE = b"".join(b"%d" % (i % 10) for i in range(1, 81))  # 80 columns
DOCUMENT = WIDE_LINE + b"\nsecond line\n"
# The main panel keeps Dear ImGui's default spot.
DEFAULT_POS = (60, 60)
SCROLLBAR = 14
ITEM_INNER_SPACING = 4


def ini_sections(data):
    """{panel name: (x, y, w, h)} of the windows imgui.ini records."""
    found = re.findall(r"^\[Window\]\[(.*)\]\nPos=(-?\d+),(-?\d+)\nSize=(\d+),(\d+)\n",
                       data.decode(), re.M)
    return {name: tuple(int(v) for v in values) for name, *values in found}


def as_tuple(rect):
    return rect.x, rect.y, rect.w, rect.h


def ink(image, rect):
    """Left and right x of the text pixels in `rect`, or None."""
    found = wintest.find_in(image, rect, wintest.TEXT, 1)
    if not found:
        return None
    return min(r.x for r in found), max(r.x + r.w for r in found) - 1


class LayoutTest(unittest.TestCase):
    def load_edit_save(self, app, cwd, found, name):
        """Loads `name`, adds a line at its end and saves it, all through
        the widgets that `found` shows."""
        app.click(*found.path_field.center())
        app.type_text(name)
        app.click(*found.load.center())
        field = found.text_field
        # A click below the loaded lines puts the cursor at the end.
        app.click(field.x + 40, field.y + field.h - 10)
        app.type_text("added")
        app.click(*found.save.center())
        wintest.wait_file(cwd, name, DOCUMENT + b"added")

    def test_first_start_then_imgui_ini_rules(self):
        with wintest.WorkDir(with_res=True) as cwd, xharness.Xvfb() as x:
            cwd.write("doc.txt", DOCUMENT)
            with xharness.App(wintest.BINARY, cwd.path, xvfb=x) as app:
                app.wait_window()
                width, height = app.size()
                # Two separate panels, or FoundLayout fails: they do not overlap.
                image, found = wintest.look(app)
                main, editor = found.main, found.editor
                self.assertEqual((main.x, main.y), DEFAULT_POS)
                self.assertGreaterEqual(editor.x, main.x + main.w, "the Code Editor is beside")
                self.assertTrue(0 < editor.x and editor.x + editor.w < width
                                and 0 < editor.y and editor.y + editor.h < height,
                                "%r leaves the window" % editor)

                # The whole "File Path" label: its 9 glyph cells inside the
                # panel's content area, and ink in the last one.
                path = found.path_field
                label_x = path.x + path.w + ITEM_INNER_SPACING
                label_end = label_x + 9 * wintest.CHAR_W
                self.assertLessEqual(label_end, editor.x + editor.w - wintest.WINDOW_PAD[0])
                left, right = ink(image, wintest.Rect(label_x, path.y, editor.x + editor.w - label_x,
                                                      path.h))
                self.assertEqual(left, label_x + 1)
                self.assertGreaterEqual(right, label_end - wintest.CHAR_W)

                app.click(*found.save_project.center())
                app.wait_stdout(SAVED)
                self.assertEqual(cwd.read("project.json"), STUB)

                self.load_edit_save(app, cwd, found, "doc.txt")
                # 80 columns fit beside a scrollbar, and the 80th is drawn.
                field = found.text_field
                text_x = field.x + wintest.FRAME_PAD[0]
                self.assertGreaterEqual(field.w - 2 * wintest.FRAME_PAD[0] - SCROLLBAR,
                                        80 * wintest.CHAR_W)
                image, _ = wintest.look(app)
                first_line = wintest.Rect(text_x, field.y + wintest.FRAME_PAD[1], field.w - 8,
                                          wintest.FONT)
                self.assertGreaterEqual(ink(image, first_line)[1], text_x + 79 * wintest.CHAR_W)

                app.send_close_request()
                self.assertEqual(app.wait_exit(), 0)
                self.assertEqual(app.stdout(), SAVED)
                self.assertEqual(app.stderr(), b"")
            # imgui.ini names both panels where they were on the screen.
            ini = ini_sections(cwd.read_text("imgui.ini"))
            self.assertEqual(ini.get("VelkorGameEngine"), as_tuple(main))
            self.assertEqual(ini.get("Code Editor"), as_tuple(editor))

            # A second start with the Code Editor moved and resized in imgui.ini.
            moved = (420, 300, 700, 380)
            data = cwd.read_text("imgui.ini")
            data = data.replace(b"[Window][Code Editor]\nPos=%d,%d\nSize=%d,%d\n" % as_tuple(editor),
                                b"[Window][Code Editor]\nPos=%d,%d\nSize=%d,%d\n" % moved)
            self.assertEqual(ini_sections(data)["Code Editor"], moved)
            cwd.write_text("imgui.ini", data)
            with xharness.App(wintest.BINARY, cwd.path, xvfb=x) as app:
                app.wait_window()
                _, found = wintest.look(app)
                self.assertEqual(as_tuple(found.editor), moved)
                self.assertEqual(found.main, main)
                app.send_close_request()
                self.assertEqual(app.wait_exit(), 0)
            self.assertEqual(ini_sections(cwd.read_text("imgui.ini"))["Code Editor"], moved)

    def test_code_editor_works_while_the_main_panel_is_collapsed(self):
        with wintest.WorkDir(with_res=True) as cwd, xharness.Xvfb() as x:
            cwd.write("doc.txt", DOCUMENT)
            with xharness.App(wintest.BINARY, cwd.path, xvfb=x) as app:
                app.wait_window()
                _, found = wintest.look(app)
                # The collapse arrow at the left end of the main panel's title bar.
                app.click(found.main.x + 10, found.main.y + wintest.TITLE_H // 2)
                image = wintest.look_only(app)
                panels = wintest.find_panels(image)
                collapsed = wintest.Rect(found.main.x, found.main.y, found.main.w, wintest.TITLE_H)
                self.assertEqual(panels, [collapsed, found.editor])

                self.load_edit_save(app, cwd, found, "doc.txt")
                self.assertEqual(wintest.find_panels(wintest.look_only(app)), [collapsed, found.editor])
                app.send_close_request()
                self.assertEqual(app.wait_exit(), 0)
                self.assertEqual(app.stdout(), b"")
                self.assertEqual(app.stderr(), b"")
            self.assertEqual(cwd.read("doc.txt"), DOCUMENT + b"added")


if __name__ == "__main__":
    wintest.main()
