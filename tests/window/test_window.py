#!/usr/bin/python3 -B
"""The window as the X server sees it, and closing it the way a window manager does."""

import unittest

import harness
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

    def test_first_frame_shown_has_the_panels(self):
        # Dear ImGui draws a window only from the frame after the one it first appears in; that
        # frame is not shown, so the window never shows its bare background.
        # Placed through imgui.ini, neither panel is drawn in that frame. No input goes to the
        # window, which would call for the next frame at once.
        with window_test.WorkDir(with_res=True) as cwd, xserver.Xvfb() as x:
            cwd.write_text("imgui.ini", window_test.PanelPlacement(settled=True).ini())
            with EditorWindow(window_test.BINARY, cwd.path, xvfb=x):
                window = harness.wait_until("the editor's window",
                                            lambda: next(iter(x.viewable_top_windows()), None))

                def first_frame():
                    image = x.image(window, 0, 0, 1280, 720)
                    return image if widgets.colour_mask(image, CLEAR).getbbox() else None
                image = harness.wait_until("its first frame", first_frame, interval=0)
                self.assertEqual(len(widgets.find_panels(image)), 2)


if __name__ == "__main__":
    window_test.main()
