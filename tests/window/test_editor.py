#!/usr/bin/python3 -B
"""The Code Editor panel driven with the X server's mouse and keyboard."""

import os
import unittest

import widgets
import window_test
import xserver
from window_test import NO_PATH

PLACEMENT = window_test.PanelPlacement()


# Documents whose bytes a platform's text mode would change, each under a
# path typed into the field, and where the edit puts one typed "#": at the
# start of the second line.
KEPT_BYTES = [
    ("CRLF line ends", "crlf.txt", b"line1\r\nline2\r\n", b"line1\r\n#line2\r\n"),
    ("byte 0x1A", "ctrl-z.txt", b"before\x1aafter ctrl-z\nend\n",
     b"before\x1aafter ctrl-z\n#end\n"),
    ("UTF-8 path", "\u65e5\u672c.txt", b"first\nsecond\n", b"first\n#second\n"),
]


def line_start(image, field, line):
    """Where the ink of the text field's `line` (from 0, each with ink)
    begins, at its middle height."""
    rows = widgets.text_rows(image, field)
    if len(rows) <= line:
        raise AssertionError("no text on line %d of %r: %r" % (line, field, rows))
    return rows[line].x, rows[line].y + rows[line].h // 2


class CodeEditorTest(unittest.TestCase):
    def test_load_edit_save_through_input(self):
        with window_test.WorkDir(with_res=True) as cwd, xserver.Xvfb() as x:
            original = b"first line\nsecond line\n"
            cwd.write("notes/doc.txt", original)
            with window_test.placed_editor(cwd, x, PLACEMENT) as (app, found):
                # Nothing typed yet: both buttons refuse and touch no file.
                app.click(*found.save.center())
                app.wait_stderr(NO_PATH)
                app.click(*found.load.center())
                app.wait_stderr(NO_PATH * 2)

                # A path relative to the working directory, Load, an edit, Save.
                edited = window_test.load_type_save(app, found, cwd, "notes/doc.txt",
                                                    "third line\nend")
                self.assertEqual(edited, original + b"third line\nend")

                # Typing more onto the end of the path: Save writes the same
                # document to the new path and leaves the first file alone.
                app.click(found.path_field.x + found.path_field.w - 10, found.path_field.y + 9)
                app.type_text(".copy")
                app.click(*found.save.center())
                window_test.wait_saved(app, found, cwd, "notes/doc.txt.copy", edited)
                self.assertEqual(cwd.read("notes/doc.txt"), edited)

                # A path that names no file: the message, and the document is
                # kept, as Save to that path then shows.
                app.click(found.path_field.x + found.path_field.w - 20, found.path_field.y + 9)
                app.type_text("x")
                app.click(*found.load.center())
                failed = b"Failed to load file: notes/doc.txt.copyx\n"
                app.wait_stderr(NO_PATH * 2 + failed)
                app.click(*found.save.center())
                window_test.wait_saved(app, found, cwd, "notes/doc.txt.copyx", edited)

                app.send_close_request()
                self.assertEqual(app.wait_exit(), 0)
                self.assertEqual(app.stdout(), b"")
                self.assertEqual(app.stderr(), NO_PATH * 2 + failed)
            self.assertEqual(sorted(os.listdir(cwd.file("notes"))),
                             ["doc.txt", "doc.txt.copy", "doc.txt.copyx"])
            self.assertEqual(cwd.read("notes/doc.txt"), edited)

    def test_bytes_kept_through_load_save_and_edit(self):
        for case, name, original, edited in KEPT_BYTES:
            with self.subTest(case), window_test.WorkDir(with_res=True) as cwd, \
                    xserver.Xvfb() as x:
                cwd.write(name, original)
                x.map_unicode_keys(name)
                with window_test.placed_editor(cwd, x, PLACEMENT) as (app, found):
                    window_test.load_path(app, found, name)
                    # Saved unedited: the same bytes, in a file Save makes anew.
                    os.remove(cwd.file(name))
                    app.click(*found.save.center())
                    window_test.wait_saved(app, found, cwd, name, original)

                    image = widgets.picture(app)
                    app.click(*line_start(image, found.text_field, 1))
                    app.type_text("#")
                    app.click(*found.save.center())
                    window_test.wait_saved(app, found, cwd, name, edited)

                    app.send_close_request()
                    self.assertEqual(app.wait_exit(), 0)
                    self.assertEqual(app.stdout(), b"")
                    self.assertEqual(app.stderr(), b"")
                # The path reached the file system as the UTF-8 it was typed in.
                self.assertEqual(sorted(os.listdir(cwd.path.encode())),
                                 sorted([b"imgui.ini", b"res", name.encode()]))


if __name__ == "__main__":
    window_test.main()
