#!/usr/bin/python3 -B
"""Every control within reach of the keyboard alone: a run that loads, edits
and saves a document, presses each of the Code Editor's buttons, saves the
project and closes the window through its question, with no pointer event
sent."""

import unittest

import widgets
import window_test
import xserver
from editor_window import EditorWindow
from harness import wait_until
from window_test import SAVED, STUB

DOCUMENT = b"first line\n"


class KeyboardTest(unittest.TestCase):
    def test_a_run_without_the_pointer(self):
        with window_test.WorkDir(with_res=True) as cwd, xserver.Xvfb() as x:
            cwd.write("doc.txt", DOCUMENT)
            with EditorWindow(window_test.BINARY, cwd.path, xvfb=x) as app:
                app.wait_window(park=False)
                # Tab reaches File Path; Enter loads.
                app.key("Tab")
                app.type_text("doc.txt")
                app.key("Return")
                # Down goes on to the text field, Enter starts typing there;
                # Tab is a character in it.
                app.key("Down")
                app.key("Return")
                app.ctrl("End")
                app.key("Tab")
                app.type_text("x")
                app.ctrl("s")
                window_test.wait_file(cwd, "doc.txt", DOCUMENT + b"\tx")

                # Escape leaves the text field; Down goes on to Save, which
                # Enter presses, Right to Load, which Space presses.
                app.type_text("y")
                app.key("Escape")
                app.key("Down")
                app.key("Return")
                window_test.wait_file(cwd, "doc.txt", DOCUMENT + b"\txy")
                cwd.write("doc.txt", DOCUMENT)
                app.key("Right")
                app.key("space")
                # Shift+Tab back past Save into the text field.
                app.chord("Shift_L", "Tab")
                app.chord("Shift_L", "Tab")
                app.ctrl("End")
                app.type_text("z")

                # Ctrl+Tab to the main panel, at its first button.
                app.ctrl("Tab")
                app.key("space")
                app.wait_stdout(SAVED)
                self.assertEqual(cwd.read("project.json"), STUB)

                # A close with unsaved changes asks; Enter gives the marked
                # answer, Save: the file as Load read it back, and the "z".
                app.send_close_request()
                # The question dims the window; no picture() here, which would
                # move the pointer.
                wait_until("the close question",
                           lambda: widgets.corner(app.image()) != widgets.CLEAR)
                app.key("Return", ends_program=True)
                self.assertEqual(app.wait_exit(), 0)
                self.assertEqual(cwd.read("doc.txt"), DOCUMENT + b"z")
                self.assertEqual(app.stdout(), SAVED)
                self.assertEqual(app.stderr(), b"")


if __name__ == "__main__":
    window_test.main()
