#!/usr/bin/python3 -B
"""The editor left alone: it takes no CPU time while nothing changes, also
minimised, yet input after a rest lands at once, the text cursor blinks on
its own, the layout is saved about five seconds after it changed, a close
request after a long rest is seen, and Mesa's software rasterizer starts no
threads to wake for each small draw unless the user asks for them."""

import os
import signal
import time

from PIL import ImageChops

import widgets
import window_test
from editor_window import EditorWindow

PLACEMENT = window_test.PanelPlacement(settled=True)
# Longer than any one wait of the frame loop: after it the editor waits for input.
REST = 1.0
# A share of one CPU that an editor at rest stays below.
IDLE_CPU = 0.01


def changes(app, rect, seconds):
    """The boxes of what changed in `rect` of the window's picture from one
    look to the next, looking without input for `seconds`."""
    seen = []
    end = time.monotonic() + seconds
    last = app.image().crop(rect.box())
    while time.monotonic() < end:
        now = app.image().crop(rect.box())
        box = ImageChops.difference(last, now).getbbox()
        if box is not None:
            seen.append(box)
        last = now
        time.sleep(0.02)
    return seen


def ini_text(cwd):
    return cwd.read_text("imgui.ini").decode()


def close_dropping_changes(app):
    """A close request over unsaved changes, answered Close without saving."""
    app.send_close_request()
    _, modal = widgets.wait_modal(app)
    close_without_saving = sorted(modal.buttons, key=lambda b: b.x)[1]
    app.click(*close_without_saving.center(), ends_program=True)


def rasterizer_threads(pid):
    """The number of llvmpipe's rasterizer threads in the process."""
    count = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, task)) as comm:
                count += comm.read().startswith("llvmpipe-")
        except FileNotFoundError:
            pass  # a thread that ended since the listing
    return count


class IdleTest(window_test.SharedXvfb):
    def test_software_rasterizer_threads(self):
        if window_test.is_windows():
            self.skipTest("the variable is read by Mesa on Linux; Wine's GL is the host's")
        # The user's own count is kept; without one, the test's screen (1920 x 1200) gets none.
        for env, expected in (({"LP_NUM_THREADS": "3"}, 3), ({}, 0)):
            with self.subTest(env=env), window_test.WorkDir(with_res=True) as cwd, \
                    window_test.placed_editor(cwd, self.x, PLACEMENT, env=env) as (app, _):
                found = rasterizer_threads(app.proc.pid)
                if env and found == 0:
                    self.skipTest("the OpenGL driver here is not llvmpipe")
                self.assertEqual(found, expected)

    def test_no_cpu_time_at_rest_nor_minimised(self):
        with window_test.WorkDir(with_res=True) as cwd, \
                window_test.placed_editor(cwd, self.x, PLACEMENT) as (app, found):
            time.sleep(2 * REST)
            self.assertLessEqual(app.cpu_share(5.0), IDLE_CPU)

            app.minimise()
            time.sleep(REST)
            self.assertLessEqual(app.cpu_share(5.0), IDLE_CPU)
            # Shown again, it draws at once what it showed.
            app.restore()
            _, shown = widgets.picture_with_layout(app)
            self.assertEqual((shown.main, shown.editor), (found.main, found.editor))

            app.send_close_request()
            self.assertEqual(app.wait_exit(), 0)
            self.assertEqual(app.stderr(), b"")

    def test_input_after_a_rest_lands_at_once(self):
        with window_test.WorkDir(with_res=True) as cwd, \
                window_test.placed_editor(cwd, self.x, PLACEMENT) as (app, found):
            field = found.text_field
            # Each step after a rest, and the picture right after the frames
            # that the step itself made the editor draw.
            time.sleep(REST)
            app.click(*field.center())
            time.sleep(REST)
            app.type_text("abcdefgh")
            first_line = widgets.Rect(field.x, field.y, field.w, widgets.FONT + 6)
            self.assertEqual(widgets.text_cells(app.image(), first_line), 8)
            # Each pressed and released between two frames.
            for left in range(7, 2, -1):
                time.sleep(REST / 2)
                app.tap("BackSpace")
                self.assertEqual(widgets.text_cells(app.image(), first_line), left)

            # Left alone, the text cursor right of the text blinks: hidden 1.1 s
            # after the last edit, then shown 0.8 s of every 1.2 s.
            blinks = changes(app, first_line, 3.0)
            self.assertGreaterEqual(len(blinks), 3, blinks)
            for box in blinks:
                self.assertLessEqual(box[2] - box[0], 2, "only the cursor changes: %r" % (blinks,))

            time.sleep(REST)
            app.click(*found.save_project.center())
            app.wait_stdout(window_test.SAVED)

            time.sleep(REST)
            app.resize(1000, 600)
            image = app.image()
            self.assertEqual(image.size, (1000, 600))
            self.assertEqual(widgets.corner(image), widgets.CLEAR)
            self.assertEqual(len(widgets.find_panels(image)), 2)

            close_dropping_changes(app)
            self.assertEqual(app.wait_exit(), 0)

    def test_cursor_rests_shown_after_ten_seconds(self):
        with window_test.WorkDir(with_res=True) as cwd, \
                window_test.placed_editor(cwd, self.x, PLACEMENT) as (app, found):
            field = found.text_field
            app.click(*field.center())
            app.type_text("abc")
            first_line = widgets.Rect(field.x, field.y, field.w, widgets.FONT + 6)
            # Blinking ends ten seconds after the last input, with the cursor shown.
            time.sleep(10.0 + 1.2 + REST)
            resting = app.image().crop(first_line.box())
            self.assertEqual(changes(app, first_line, 3.0), [])
            self.assertLessEqual(app.cpu_share(3.0), IDLE_CPU)
            # A key sets it blinking again, shown first: as it rested.
            app.tap("End")
            self.assertIsNone(ImageChops.difference(
                resting, app.image().crop(first_line.box())).getbbox())
            self.assertNotEqual(changes(app, first_line, 1.5), [])
            close_dropping_changes(app)
            self.assertEqual(app.wait_exit(), 0)

    def test_layout_saved_five_seconds_after_it_changes(self):
        with window_test.WorkDir(with_res=True) as cwd, \
                EditorWindow(window_test.BINARY, cwd.path, self.x) as app:
            # A first start: the new panels' places are saved without input.
            app.wait_window()
            _, found = widgets.picture_with_layout(app)
            window_test.wait_file_holds(cwd, "imgui.ini", "[Window][Code Editor]\n")
            main = "[Window][VelkorGameEngine]\nPos=%d,%d\nSize=%d,%d\n" % (
                found.main.x, found.main.y, found.main.w, found.main.h)
            self.assertIn(main, ini_text(cwd))

            app.click(*found.collapse_arrow.center())
            changed = time.monotonic()
            window_test.wait_file_holds(cwd, "imgui.ini", main + "Collapsed=1\n")
            saved = time.monotonic() - changed
            self.assertTrue(4.5 <= saved <= 8.0, "saved %.2f s after the change" % saved)
            app.send_close_request()
            self.assertEqual(app.wait_exit(), 0)

    def test_close_request_after_a_long_rest(self):
        # A stop signal too: at rest the frame loop waits for events alone, and the signal must
        # wake it (Wine gives a Windows program SIGINT alone, as the console's Ctrl+C).
        stop = signal.SIGINT if window_test.is_windows() else signal.SIGTERM
        for unsaved, request in ((False, "close"), (True, "close"), (False, stop)):
            with self.subTest(unsaved=unsaved, request=request), \
                    window_test.WorkDir(with_res=True) as cwd, \
                    window_test.placed_editor(cwd, self.x, PLACEMENT) as (app, found):
                if unsaved:
                    app.click(*found.text_field.center())
                    app.type_text("draft")
                time.sleep(4 * REST)
                if request != "close":
                    app.proc.send_signal(request)
                elif unsaved:
                    close_dropping_changes(app)
                else:
                    app.send_close_request()
                self.assertEqual(app.wait_exit(), 0)
                self.assertEqual(cwd.listing(), ["imgui.ini", "res"])


if __name__ == "__main__":
    window_test.main()
