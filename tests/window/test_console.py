#!/usr/bin/python3 -B
"""Console lines that cannot be written (a pipe whose reader has gone, a
full disk): the editor drops them and goes on, and writes the lines after
them once they can be written."""

import os
import unittest

import editor_process
import window_test
from harness import HarnessError, wait_until
from window_test import NO_PATH, SAVED, STUB

PLACEMENT = window_test.PanelPlacement()


def load_edit_save(app, found, cwd):
    """A file loaded, edited and saved through the Code Editor, checked by
    its bytes."""
    cwd.write("doc.txt", b"first\nsecond\n")
    window_test.load_type_save(app, found, cwd, "doc.txt", "third")


def read_now(fd):
    """What a non-blocking reader holds now."""
    data = b""
    while True:
        try:
            chunk = os.read(fd, 4096)
        except BlockingIOError:
            return data
        if not chunk:
            return data
        data += chunk


class ConsoleTest(window_test.SharedXvfb):
    def run_editor(self, cwd, stdout, stderr, steps):
        with window_test.placed_editor(cwd, self.x, PLACEMENT,
                                       stdout=stdout, stderr=stderr) as (app, found):
            steps(app, found)
            app.send_close_request()
            self.assertEqual(app.wait_exit(), 0)
            return app.stderr()

    def save_project_then_edit(self, cwd):
        def steps(app, found):
            # Both lines go nowhere: the save's on stdout, the refusal on stderr.
            app.click(*found.save_project.center())
            window_test.wait_file(cwd, "project.json", STUB)
            app.click(*found.save.center())
            load_edit_save(app, found, cwd)
        return steps

    def test_pipe_whose_reader_has_gone(self):
        with window_test.WorkDir(with_res=True) as cwd:
            reader, writer = os.pipe()
            os.close(reader)
            try:
                self.run_editor(cwd, writer, writer, self.save_project_then_edit(cwd))
            finally:
                os.close(writer)

    @unittest.skipUnless(os.path.exists("/dev/full"), "no /dev/full")
    def test_stdout_on_a_full_disk(self):
        with window_test.WorkDir(with_res=True) as cwd, open("/dev/full", "wb") as full:
            stderr = self.run_editor(cwd, full.fileno(), None, self.save_project_then_edit(cwd))
            self.assertEqual(stderr, NO_PATH)

    def test_lines_go_again_once_a_reader_is_back(self):
        # A named pipe: its reader closes and opens again, while the
        # editor's end stays open.
        with window_test.WorkDir(with_res=True) as cwd:
            fifo = cwd.file("console")
            os.mkfifo(fifo)
            reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
            writer = os.open(fifo, os.O_WRONLY)
            got = []

            def steps(app, found):
                nonlocal reader
                os.close(reader)
                reader = -1
                # The click ends once a whole frame after it has been drawn,
                # so the save's line has been tried by then.
                app.click(*found.save_project.center())
                window_test.wait_file(cwd, "project.json", STUB)
                reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
                app.click(*found.save_project.center())

                def line():
                    got.append(read_now(reader))
                    got_lines = editor_process.text_lines(b"".join(got), app.crlf, finished=False)
                    return got_lines == SAVED
                try:
                    wait_until("the second save's line", line)
                except HarnessError:
                    self.fail("the named pipe got %r, expected %r" % (b"".join(got), SAVED))

            try:
                stderr = self.run_editor(cwd, writer, None, steps)
                got.append(read_now(reader))
            finally:
                os.close(writer)
                if reader >= 0:
                    os.close(reader)
            crlf = window_test.is_windows()
            self.assertEqual(editor_process.text_lines(b"".join(got), crlf), SAVED)
            self.assertEqual(stderr, b"")


if __name__ == "__main__":
    window_test.main()
