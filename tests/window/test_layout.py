#!/usr/bin/python3 -B
"""Where the panels open: a first start without imgui.ini, a start with
imgui.ini, one whose panels are out of reach, and the Code Editor at work
while the main panel is collapsed.
Every click lands where the picture of the window shows the widget."""

import re
import unittest

import widgets
import window_test
import xserver
from editor_window import EditorWindow
from window_test import SAVED, STUB

WIDE_LINE = b"".join(b"%d" % (i % 10) for i in range(1, 81))  # 80 columns
DOCUMENT = WIDE_LINE + b"\nsecond line\n"
# The main panel keeps Dear ImGui's default spot.
DEFAULT_POS = (60, 60)
# Dear ImGui's default scrollbar width: what a vertical scrollbar takes from
# the text field.
SCROLLBAR = 14


def ini_sections(data):
    """{panel name: (x, y, w, h)} of the windows imgui.ini records."""
    found = re.findall(r"^\[Window\]\[(.*)\]\nPos=(-?\d+),(-?\d+)\nSize=(\d+),(\d+)\n",
                       data.decode(), re.M)
    return {name: tuple(int(v) for v in values) for name, *values in found}


def as_tuple(rect):
    return rect.x, rect.y, rect.w, rect.h


class LayoutTest(unittest.TestCase):
    def load_edit_save(self, app, cwd, found, name):
        """Loads `name`, adds a line at its end and saves it, all through
        the widgets that `found` shows."""
        self.assertEqual(window_test.load_type_save(app, found, cwd, name, "added"),
                         DOCUMENT + b"added")

    def test_first_start_then_imgui_ini_rules(self):
        with window_test.WorkDir(with_res=True) as cwd, xserver.Xvfb() as x:
            cwd.write("doc.txt", DOCUMENT)
            with EditorWindow(window_test.BINARY, cwd.path, xvfb=x) as app:
                app.wait_window()
                width, height = app.size()
                # Two separate panels, or FoundLayout fails: they do not overlap.
                image, found = widgets.picture_with_layout(app)
                main, editor = found.main, found.editor
                self.assertEqual((main.x, main.y), DEFAULT_POS)
                self.assertGreaterEqual(editor.x, main.x + main.w, "the Code Editor is beside")
                self.assertTrue(0 < editor.x and editor.x + editor.w < width
                                and 0 < editor.y and editor.y + editor.h < height,
                                "%r leaves the window" % editor)

                # The whole "File Path" label right of its field: its 9 glyph
                # cells, within the panel's content area, whose right edge
                # the text field reaches (the panel clips a little further out).
                path = found.path_field
                label = widgets.Rect(path.right, path.y, editor.right - path.right, path.h)
                self.assertEqual(widgets.text_cells(image, label), 9)
                self.assertLessEqual(widgets.ink(image, label).right, found.text_field.right)

                app.click(*found.save_project.center())
                app.wait_stdout(SAVED)
                self.assertEqual(cwd.read("project.json"), STUB)

                self.load_edit_save(app, cwd, found, "doc.txt")
                # All 80 columns are drawn, and fit beside a scrollbar.
                field = found.text_field
                image = widgets.picture(app)
                first_line = widgets.text_rows(image, field)[0]
                self.assertEqual(widgets.text_cells(image, first_line), 80)
                self.assertLessEqual(first_line.right + SCROLLBAR, field.right)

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
            with EditorWindow(window_test.BINARY, cwd.path, xvfb=x) as app:
                app.wait_window()
                _, found = widgets.picture_with_layout(app)
                self.assertEqual(as_tuple(found.editor), moved)
                self.assertEqual(found.main, main)
                app.send_close_request()
                self.assertEqual(app.wait_exit(), 0)
            self.assertEqual(ini_sections(cwd.read_text("imgui.ini"))["Code Editor"], moved)

    def test_panels_out_of_reach_come_into_view(self):
        # Dear ImGui keeps a position in 16 bits: -100000,99999 reads as
        # 31072,-31073, far beyond the top right corner.
        ini = (b"[Window][VelkorGameEngine]\nPos=-100000,99999\nSize=300,120\nCollapsed=0\n\n"
               b"[Window][Code Editor]\nPos=-3000,3000\nSize=600,320\nCollapsed=0\n\n")
        main, editor = (980, 0, 300, 120), (0, 400, 600, 320)
        with window_test.WorkDir(with_res=True) as cwd, xserver.Xvfb() as x:
            cwd.write_text("imgui.ini", ini)
            with EditorWindow(window_test.BINARY, cwd.path, xvfb=x) as app:
                app.wait_window()
                _, found = widgets.picture_with_layout(app)
                self.assertEqual((as_tuple(found.main), as_tuple(found.editor)), (main, editor))
                app.click(*found.save_project.center())
                app.wait_stdout(SAVED)
                app.send_close_request()
                self.assertEqual(app.wait_exit(), 0)
                self.assertEqual(app.stderr(), b"")
            ini = ini_sections(cwd.read_text("imgui.ini"))
            self.assertEqual((ini.get("VelkorGameEngine"), ini.get("Code Editor")), (main, editor))

    def check_within_reach(self, app, cwd, x):
        """Both panels whole inside the window, apart, and their buttons
        answer a click: Save Project writes the stub, Load with no path says
        so. imgui.ini then holds where the panels are."""
        width, height = app.size()
        _, found = widgets.picture_with_layout(app)
        for panel in (found.main, found.editor):
            self.assertTrue(panel.x >= 0 and panel.y >= 0 and panel.right <= width
                            and panel.bottom <= height, "%r leaves the window" % panel)
        # As large as their widgets need: the text field's 16 lines.
        self.assertGreaterEqual(found.text_field.h, 16 * 13)
        app.click(*found.save_project.center())
        app.wait_stdout(SAVED)
        app.click(*found.load.center())
        app.wait_stderr(window_test.NO_PATH)
        app.send_close_request()
        self.assertEqual(app.wait_exit(), 0)
        self.assertEqual(cwd.read("project.json"), STUB)
        ini = ini_sections(cwd.read_text("imgui.ini"))
        self.assertEqual((ini.get("VelkorGameEngine"), ini.get("Code Editor")),
                         (as_tuple(found.main), as_tuple(found.editor)))

    def test_panels_within_reach_after_the_window_shrinks_and_grows(self):
        with window_test.WorkDir(with_res=True) as cwd, xserver.Xvfb() as x:
            with EditorWindow(window_test.BINARY, cwd.path, xvfb=x) as app:
                app.wait_window()
                widgets.picture_with_layout(app)
                for size in ((1, 1), (20, 20), (100, 40), (1500, 850)):
                    app.resize(*size)
                self.assertEqual(app.size(), (1500, 850))
                self.check_within_reach(app, cwd, x)

    def test_first_start_on_a_small_screen(self):
        if window_test.is_windows():
            self.skipTest("Wine keeps the window at the size the program made it against a "
                          "resize from outside while no window manager runs, so it stays "
                          "larger than the screen")
        # A desktop fits the 1280 x 720 window to an 800 x 600 screen.
        with window_test.WorkDir(with_res=True) as cwd, xserver.Xvfb(screen=(800, 600)) as x:
            with EditorWindow(window_test.BINARY, cwd.path, xvfb=x) as app:
                app.wait_window(fit=(798, 575))
                self.assertEqual(app.size(), (798, 575))
                self.check_within_reach(app, cwd, x)

    def test_panels_of_size_1_1_in_imgui_ini(self):
        ini = (b"[Window][VelkorGameEngine]\nPos=60,60\nSize=1,1\nCollapsed=0\n\n"
               b"[Window][Code Editor]\nPos=300,60\nSize=1,1\nCollapsed=0\n\n")
        with window_test.WorkDir(with_res=True) as cwd, xserver.Xvfb() as x:
            cwd.write_text("imgui.ini", ini)
            with EditorWindow(window_test.BINARY, cwd.path, xvfb=x) as app:
                app.wait_window()
                self.check_within_reach(app, cwd, x)

    def test_code_editor_works_while_the_main_panel_is_collapsed(self):
        with window_test.WorkDir(with_res=True) as cwd, xserver.Xvfb() as x:
            cwd.write("doc.txt", DOCUMENT)
            with EditorWindow(window_test.BINARY, cwd.path, xvfb=x) as app:
                app.wait_window()
                _, found = widgets.picture_with_layout(app)
                app.click(*found.collapse_arrow.center())
                # What is left of the main panel is its title bar.
                collapsed = found.main_title
                panels = widgets.find_panels(widgets.picture(app))
                self.assertEqual(panels, [collapsed, found.editor])

                self.load_edit_save(app, cwd, found, "doc.txt")
                panels = widgets.find_panels(widgets.picture(app))
                self.assertEqual(panels, [collapsed, found.editor])
                app.send_close_request()
                self.assertEqual(app.wait_exit(), 0)
                self.assertEqual(app.stdout(), b"")
                self.assertEqual(app.stderr(), b"")
            self.assertEqual(cwd.read("doc.txt"), DOCUMENT + b"added")


if __name__ == "__main__":
    window_test.main()
