#!/usr/bin/python3 -B
"""The editor at the desktop's content scale: on an X server of 192 dpi whose
Xft.dpi says so (a scale of 2), the window is 1280 x 720 in the desktop's
units, 2560 x 1440 pixels, its text twice as tall in pixels as at 96 dpi, and
a click lands on the widget drawn there."""

import unittest

from Xlib import Xatom

import widgets
import window_test
import xserver
from editor_window import EditorWindow

# Room for the window at a scale of 2.
SCREEN = (2600, 1500)


def xft_dpi(x, dpi):
    """Sets Xft.dpi in the server's resources, where programs that start
    after it read the desktop's scale."""
    dpy = x.connect()
    x.root().change_property(dpy.intern_atom("RESOURCE_MANAGER"), Xatom.STRING, 8,
                             b"Xft.dpi:\t%d\n" % dpi)
    dpy.sync()


class ScaleTest(unittest.TestCase):
    def at_dpi(self, dpi):
        """At `dpi`: the window's size, the ink of the welcome line and of a
        line typed into the text field, and what a click on Save Project
        wrote."""
        with xserver.Xvfb(extra_args=["-dpi", str(dpi)], screen=SCREEN) as x, \
                window_test.WorkDir(with_res=True) as cwd:
            if dpi != 96:
                xft_dpi(x, dpi)
            with EditorWindow(window_test.BINARY, cwd.path, x) as app:
                return self.look_and_click(app, cwd)

    @staticmethod
    def look_and_click(app, cwd):
        app.wait_window()
        image, found = widgets.picture_with_layout(app)
        main = found.main
        welcome = widgets.text_rows(image, widgets.Rect(
            main.x + 1, found.main_title.bottom, main.w - 2,
            found.save_project.y - found.main_title.bottom))
        app.click(*found.text_field.center())
        app.type_text("Wy")
        # The click leaves the text field, whose cursor then no longer shows.
        app.click(*found.save_project.center())
        app.wait_stdout(window_test.SAVED)
        field = found.text_field
        typed = widgets.text_rows(widgets.picture(app), widgets.Rect(
            field.x + 1, field.y + 1, field.w // 2, field.h // 4))
        return app.size(), welcome, typed, cwd.read_text("project.json")

    def test_text_twice_as_tall_at_scale_two(self):
        if window_test.is_windows():
            self.skipTest("Wine takes its scale from its own settings, not from Xft.dpi")
        size, welcome, typed, saved = self.at_dpi(96)
        self.assertEqual(size, (1280, 720))
        self.assertEqual(len(welcome), 1)
        self.assertEqual(len(typed), 1)
        self.assertEqual(saved, window_test.STUB)

        size2, welcome2, typed2, saved2 = self.at_dpi(192)
        self.assertEqual(size2, (2560, 1440))
        self.assertEqual(saved2, window_test.STUB)
        for name, at_one, at_two in (("welcome line", welcome, welcome2),
                                     ("typed line", typed, typed2)):
            with self.subTest(name):
                self.assertEqual(len(at_two), 1, at_two)
                # Drawn at twice the size, not stretched: to the pixel, or
                # one more where a glyph's edge rounds the other way.
                self.assertIn(at_two[0].h - 2 * at_one[0].h, (-1, 0, 1),
                              (at_one[0], at_two[0]))
                self.assertIn(at_two[0].w - 2 * at_one[0].w, (-2, -1, 0, 1, 2),
                              (at_one[0], at_two[0]))


if __name__ == "__main__":
    window_test.main()
