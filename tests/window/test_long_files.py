#!/usr/bin/python3 -B
"""Loads and saves of a 2 GiB file: the window goes on drawing while they
run, with a Cancel and their progress under the buttons, while Save and Load
wait; a cancelled load leaves the document as it was, a cancelled save the
old file's bytes; a close asks first, and SIGTERM ends a load as a close
does."""

import signal
import time

import widgets
import window_test
from harness import wait_until

PLACEMENT = window_test.PanelPlacement()
BIG = 2 << 30
SMALL = b"the small document\n"
OLD = b"the old file's bytes\n"
# A load or a save draws its progress ten times a second, without input: at
# least this many frames in the time watched.
WATCHED = 0.4
PROGRESS_FRAMES = 3


def wait_working(app, found):
    """Waits for the Cancel of a load or a save under way; gives it."""
    return wait_until("a load or a save under way",
                      lambda: window_test.cancel_button(app, found))


def frames_in(app, seconds):
    """How many frames the program presents in the next `seconds`."""
    end, count = time.monotonic() + seconds, 0
    for presented in app.presents():
        if time.monotonic() >= end:
            return count
        if presented is not None:
            count += 1


class LongFilesTest(window_test.SharedXvfb):
    def setUp(self):
        self.cwd = window_test.WorkDir(with_res=True)
        self.addCleanup(self.cwd.cleanup)
        self.cwd.write("small.txt", SMALL)
        self.cwd.write("old.txt", OLD)
        with open(self.cwd.file("big.bin"), "wb") as f:
            f.truncate(BIG)

    def start_load(self, app, found, path):
        window_test.set_path(app, found, path)
        app.key("Return")
        return wait_working(app, found)

    def test_cancelled_load_keeps_the_document(self):
        with window_test.placed_editor(self.cwd, self.x, PLACEMENT) as (app, found):
            window_test.load_path(app, found, "small.txt")
            window_test.wait_no_file_work(app, found)
            # Well within the second or more that the load takes.
            cancel = self.start_load(app, found, "big.bin")
            self.assertGreaterEqual(frames_in(app, WATCHED), PROGRESS_FRAMES)
            app.click(*cancel.center())
            window_test.wait_no_file_work(app, found)
            # The document is the small one still: saved to a new file.
            window_test.set_path(app, found, "copy.txt")
            app.click(*found.save.center())
            window_test.wait_saved(app, found, self.cwd, "copy.txt", SMALL)
            window_test.closes_quietly(self, app)

    def test_cancelled_save_keeps_the_old_file(self):
        with window_test.placed_editor(self.cwd, self.x, PLACEMENT) as (app, found):
            self.start_load(app, found, "big.bin")
            window_test.wait_no_file_work(app, found)
            window_test.set_path(app, found, "old.txt")
            app.click(*found.save.center())
            _, modal = widgets.wait_modal(app)
            overwrite = min(modal.buttons, key=lambda b: b.x)
            app.click(*overwrite.center())
            cancel = wait_working(app, found)
            self.assertGreaterEqual(frames_in(app, WATCHED), PROGRESS_FRAMES)
            app.click(*cancel.center())
            window_test.wait_no_file_work(app, found)
            self.assertEqual(self.cwd.read("old.txt"), OLD)
            self.assertEqual(self.cwd.listing(),
                             ["big.bin", "imgui.ini", "old.txt", "res", "small.txt"])
            window_test.closes_quietly(self, app)
        self.assertEqual(self.cwd.read("old.txt"), OLD)

    def test_close_asks_and_sigterm_ends_a_load(self):
        with window_test.placed_editor(self.cwd, self.x, PLACEMENT) as (app, found):
            self.start_load(app, found, "big.bin")
            app.send_close_request()
            _, modal = widgets.wait_modal(app)
            stop_and_close = min(modal.buttons, key=lambda b: b.x)
            app.click(*stop_and_close.center(), ends_program=True)
            self.assertEqual(app.wait_exit(), 0)
            self.assertEqual(app.stderr(), b"")
        if window_test.is_windows():
            return  # a Windows program is not sent SIGTERM
        with window_test.placed_editor(self.cwd, self.x, PLACEMENT) as (app, found):
            self.start_load(app, found, "big.bin")
            app.proc.send_signal(signal.SIGTERM)
            self.assertEqual(app.wait_exit(), 0)
            self.assertEqual(app.stderr(), b"")


if __name__ == "__main__":
    window_test.main()
