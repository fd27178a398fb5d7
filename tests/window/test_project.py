#!/usr/bin/python3
"""The "Save Project" and "Load Project" buttons of the main panel, clicked
through the X server."""

import sys
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean

import wintest  # noqa: E402
import xharness  # noqa: E402

STUB = b'{ "project": "VelkorGame" }'
SAVED = b"Project saved to project.json\n"
LOADED_STUB = b"Loaded project: " + STUB + b"\n"


class ProjectButtonsTest(unittest.TestCase):
    def test_save_and_load_project(self):
        layout = wintest.Layout()
        by_hand = b'{\n  "project": "Other",\n  "scenes": []\n}\n'
        with wintest.WorkDir(with_res=True) as cwd, xharness.Xvfb() as x:
            cwd.write("imgui.ini", layout.ini())
            with xharness.App(wintest.BINARY, cwd.path, xvfb=x) as app:
                app.wait_window()

                # Load before any save prints nothing: the save that follows
                # is then the first and only line.
                app.click(*layout.load_project.center())
                app.click(*layout.save_project.center())
                app.wait_stdout(SAVED)
                self.assertEqual(cwd.read("project.json"), STUB)

                app.click(*layout.load_project.center())
                app.wait_stdout(SAVED + LOADED_STUB)

                # A file written by hand is printed as read, line ends and all.
                cwd.write("project.json", by_hand)
                app.click(*layout.load_project.center())
                app.wait_stdout(SAVED + LOADED_STUB + b"Loaded project: " + by_hand + b"\n")

                # Saving over the longer file leaves exactly the stub.
                app.click(*layout.save_project.center())
                expected = SAVED + LOADED_STUB + b"Loaded project: " + by_hand + b"\n" + SAVED
                app.wait_stdout(expected)
                self.assertEqual(cwd.read("project.json"), STUB)

                app.send_close_request()
                self.assertEqual(app.wait_exit(), 0)
                self.assertEqual(app.stdout(), expected)
                self.assertEqual(app.stderr(), b"")
            self.assertEqual(cwd.listing(), ["imgui.ini", "project.json", "res"])


if __name__ == "__main__":
    wintest.main()
