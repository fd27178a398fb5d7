#!/usr/bin/python3
"""The window as the X server sees it, and closing it the way a window manager does."""

import sys
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean

import wintest  # noqa: E402
import xharness  # noqa: E402

# 0.1 of full scale, as llvmpipe rounds it into an 8-bit channel.
CLEAR = (26, 26, 26)


class WindowTest(unittest.TestCase):
    def test_window_then_close_request(self):
        with wintest.WorkDir(with_res=True) as cwd, xharness.Xvfb() as x, \
                xharness.App(wintest.BINARY, cwd.path, xvfb=x) as app:
            self.assertEqual(cwd.listing(), ["res"])
            window = app.wait_window()

            self.assertEqual(x.property(window, "_NET_WM_NAME"), ("UTF8_STRING", 8, b"VelkorGameEngine"))
            self.assertEqual(x.property(window, "WM_NAME"), ("STRING", 8, b"VelkorGameEngine"))
            self.assertEqual(app.size(), (1280, 720))

            # Without imgui.ini both panels start small at (60, 60): everything
            # right of x = 500 and below y = 400 is the cleared framebuffer.
            image = app.image()
            self.assertEqual(image.size, (1280, 720))
            pixels = image.load()
            stray = [(px, py, pixels[px, py]) for py in range(720) for px in range(1280)
                     if (px >= 500 or py >= 400) and pixels[px, py] != CLEAR]
            self.assertEqual(stray[:5], [], "%d pixels differ from the clear colour" % len(stray))
            # The panels are drawn over it.
            self.assertNotEqual(pixels[70, 70], CLEAR)

            app.send_close_request()
            self.assertEqual(app.wait_exit(), 0)
            self.assertEqual(app.stdout(), b"")
            self.assertEqual(app.stderr(), b"")

            # The GUI library saved the layout at shutdown, one section per panel.
            lines = cwd.read("imgui.ini").decode().splitlines()
            self.assertIn("[Window][VelkorGameEngine]", lines)
            self.assertIn("[Window][Code Editor]", lines)
            self.assertEqual(cwd.listing(), ["imgui.ini", "res"])


if __name__ == "__main__":
    wintest.main()
