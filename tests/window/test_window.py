#!/usr/bin/python3 -B
"""The window as the X server sees it, and closing it the way a window manager does."""

import unittest

import widgets
import window_test
import xserver
from editor_window import EditorWindow

CLEAR = widgets.CLEAR


class WindowTest(unittest.TestCase):
    def test_window_then_close_request(self):
        with window_test.WorkDir(with_res=True) as cwd, xserver.Xvfb() as x, \
                EditorWindow(window_test.BINARY, cwd.path, xvfb=x) as app:
            self.assertEqual(cwd.listing(), ["res"])
            window = app.wait_window()

            self.assertEqual(x.property(window, "_NET_WM_NAME"), ("UTF8_STRING", 8, b"VelkorGameEngine"))
            self.assertEqual(x.property(window, "WM_NAME"), ("STRING", 8, b"VelkorGameEngine"))
            self.assertEqual(app.size(), (1280, 720))

            # The cleared framebuffer, exactly, and on it the two panels.
            image = app.image()
            self.assertEqual(image.size, (1280, 720))
            panels = widgets.find_panels(image)
            self.assertEqual(len(panels), 2, panels)
            for panel in panels:
                image.paste(CLEAR, panel.box())
            self.assertEqual(image.getcolors(), [(1280 * 720, CLEAR)])

            app.send_close_request()
            self.assertEqual(app.wait_exit(), 0)
            self.assertEqual(app.stdout(), b"")
            self.assertEqual(app.stderr(), b"")

            # The GUI library saved its layout at shutdown, and nothing else was written.
            self.assertEqual(cwd.listing(), ["imgui.ini", "res"])


if __name__ == "__main__":
    window_test.main()
