#!/usr/bin/python3 -B
"""Named pipes where the editor reads a file: the window icon at start-up,
Load Project and the Code Editor's Load. None of them waits for a program
to write into the pipe: the editor starts, answers and keeps its work; the
Windows build under Wine too."""

import os
import threading
import time
import unittest

import window_test
import xserver
from editor_window import EditorWindow
from window_test import SAVED

ICON_FAILED = b"Failed to load window icon!\n"
DRAFT = "draft kept"


class Writer:
    """A program's end writing into the pipe at `path`, opened before the
    editor opens it (a reader end of our own keeps that open from waiting);
    it stays silent until send()."""

    def __init__(self, path):
        self._keeper = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        self._end = os.open(path, os.O_WRONLY)
        self._thread = None

    def send(self, pieces, pause):
        """Writes the pieces `pause` seconds apart on a thread, then closes."""
        def run():
            for piece in pieces:
                time.sleep(pause)
                os.write(self._end, piece)
            os.close(self._end)
            self._end = None
        self._thread = threading.Thread(target=run)
        self._thread.start()

    def close(self):
        if self._thread:
            self._thread.join()
        for end in (self._end, self._keeper):
            if end is not None:
                os.close(end)


class PipesTest(unittest.TestCase):
    def test_icon_pipe_without_a_writer(self):
        with window_test.WorkDir() as cwd, xserver.Xvfb() as x:
            os.makedirs(cwd.file("res"))
            os.mkfifo(cwd.file("res/icon.png"))
            with EditorWindow(window_test.BINARY, cwd.path, xvfb=x) as app:
                app.wait_window()
                app.wait_stderr(ICON_FAILED)
                app.send_close_request()
                self.assertEqual(app.wait_exit(), 0)
                self.assertEqual(app.stdout(), b"")

    def test_loads_from_pipes_keep_the_editor_answering(self):
        with window_test.WorkDir(with_res=True) as cwd, xserver.Xvfb() as x:
            os.mkfifo(cwd.file("project.json"))
            os.mkfifo(cwd.file("silent"))
            os.mkfifo(cwd.file("unwritten"))
            os.mkfifo(cwd.file("sent"))
            silent = Writer(cwd.file("silent"))
            sent = Writer(cwd.file("sent"))
            try:
                with window_test.placed_editor(cwd, x, window_test.PanelPlacement()) as (app, found):
                    # Nothing to print, and the frame after it draws: Save
                    # Project, clicked next, prints its line.
                    app.click(*found.load_project.center())
                    os.remove(cwd.file("project.json"))
                    app.click(*found.save_project.center())
                    app.wait_stdout(SAVED)

                    # A draft saved, so that the loads ask nothing first.
                    app.click(*found.text_field.center())
                    app.type_text(DRAFT)
                    window_test.set_path(app, found, "draft.txt")
                    app.click(*found.save.center())
                    window_test.wait_saved(app, found, cwd, "draft.txt", DRAFT.encode())

                    # No writer, then a writer that stays silent: each load
                    # fails with its line, and the draft stays the document.
                    failed = b""
                    for name in ("unwritten", "silent"):
                        window_test.set_path(app, found, name)
                        app.click(*found.load.center())
                        failed += b"Failed to load file: %s\n" % name.encode()
                        app.wait_stderr(failed)
                    window_test.set_path(app, found, "kept.txt")
                    app.click(*found.save.center())
                    window_test.wait_saved(app, found, cwd, "kept.txt", DRAFT.encode())

                    # A writer whose lines come in pieces is read to its end.
                    # Wine gives a Windows program no way to wait for a Unix
                    # pipe's bytes: there the load is refused at once.
                    sent.send([b"first line\n", b"second line\n"], 0.3)
                    window_test.set_path(app, found, "sent")
                    app.click(*found.load.center())
                    # The load goes on across frames; Save waits for it.
                    window_test.wait_no_file_work(app, found)
                    received = b"first line\nsecond line\n"
                    if window_test.is_windows():
                        failed += b"Failed to load file: sent\n"
                        app.wait_stderr(failed)
                        received = DRAFT.encode()
                    window_test.set_path(app, found, "received.txt")
                    app.click(*found.save.center())
                    window_test.wait_saved(app, found, cwd, "received.txt", received)

                    app.send_close_request()
                    self.assertEqual(app.wait_exit(), 0)
                    self.assertEqual(app.stdout(), SAVED)
                    self.assertEqual(app.stderr(), failed)
            finally:
                silent.close()
                sent.close()


if __name__ == "__main__":
    window_test.main()
