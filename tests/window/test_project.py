#!/usr/bin/python3 -B
"""The "Save Project" and "Load Project" buttons of the main panel, clicked
through the X server."""

import unittest

import widgets
import window_test
import xserver
from window_test import SAVED, STUB

PLACEMENT = window_test.PanelPlacement()

LOADED_STUB = b"Loaded project: " + STUB + b"\n"


class ProjectButtonsTest(unittest.TestCase):
    def test_save_and_load_project(self):
        by_hand = b'{\n  "project": "Other",\n  "scenes": []\n}\n'
        with window_test.WorkDir(with_res=True) as cwd, xserver.Xvfb() as x:
            with window_test.placed_editor(cwd, x, PLACEMENT) as (app, found):
                # Load before any save prints nothing: the save that follows
                # is then the first and only line.
                app.click(*found.load_project.center())
                app.click(*found.save_project.center())
                app.wait_stdout(SAVED)
                self.assertEqual(cwd.read("project.json"), STUB)

                app.click(*found.load_project.center())
                app.wait_stdout(SAVED + LOADED_STUB)

                # A file written by hand is printed as read, line ends and all.
                cwd.write("project.json", by_hand)
                app.click(*found.load_project.center())
                app.wait_stdout(SAVED + LOADED_STUB + b"Loaded project: " + by_hand + b"\n")

                # Saving over a file of the user's own asks first: Escape
                # keeps it, Left and Enter overwrite it, leaving exactly the
                # stub.
                loaded = SAVED + LOADED_STUB + b"Loaded project: " + by_hand + b"\n"
                app.click(*found.save_project.center())
                widgets.wait_modal(app)
                app.key("Escape")
                widgets.wait_no_modal(app)
                self.assertEqual(cwd.read("project.json"), by_hand)
                self.assertEqual(app.stdout(), loaded)
                app.click(*found.save_project.center())
                widgets.wait_modal(app)
                app.key("Left")
                app.key("Return")
                widgets.wait_no_modal(app)
                expected = loaded + SAVED
                app.wait_stdout(expected)
                self.assertEqual(cwd.read("project.json"), STUB)

                app.send_close_request()
                self.assertEqual(app.wait_exit(), 0)
                self.assertEqual(app.stdout(), expected)
                self.assertEqual(app.stderr(), b"")
            self.assertEqual(cwd.listing(), ["imgui.ini", "project.json", "res"])


if __name__ == "__main__":
    window_test.main()
