#!/usr/bin/python3
"""The window as the X server sees it, and closing it the way a window manager does."""

import sys
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean

import wintest  # noqa: E402
import xharness  # noqa: E402

CLEAR = wintest.CLEAR


class WindowTest(unittest.TestCase):
    def test_window_then_close_request(self):
        with wintest.WorkDir(with_res=True) as cwd, xharness.Xvfb() as x, \
                xharness.App(wintest.BINARY, cwd.path, xvfb=x) as app:
            self.assertEqual(cwd.listing(), ["res"])
            window = app.wait_window()

            self.assertEqual(x.property(window, "_NET_WM_NAME"), ("UTF8_STRING", 8, b"VelkorGameEngine"))
            self.assertEqual(x.property(window, "WM_NAME"), ("STRING", 8, b"VelkorGameEngine"))
            self.assertEqual(app.size(), (1280, 720))

            # The cleared framebuffer, exactly, and on it the two panels.
            image = app.image()
            self.assertEqual(image.size, (1280, 720))
            panels = wintest.find_panels(image)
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
    wintest.main()
