#!/usr/bin/python3
"""The Code Editor panel driven with the X server's mouse and keyboard."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean

import wintest  # noqa: E402
import xharness  # noqa: E402

NO_PATH = b"Error: No file path specified!\n"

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
    """Where the ink of the text field's `line` (from 0) begins, at the
    line's middle height."""
    top = field.y + wintest.FRAME_PAD[1] + line * wintest.FONT
    row = wintest.Rect(field.x, top, field.w, wintest.FONT)
    found = wintest.find_in(image, row, wintest.TEXT, 1)
    if not found:
        raise AssertionError("no text on line %d of %r" % (line, field))
    return min(r.x for r in found), top + wintest.FONT // 2


class CodeEditorTest(unittest.TestCase):
    def test_load_edit_save_through_input(self):
        layout = wintest.Layout()
        with wintest.WorkDir(with_res=True) as cwd, xharness.Xvfb() as x:
            cwd.write("imgui.ini", layout.ini())
            original = b"first line\nsecond line\n"
            cwd.write("notes/doc.txt", original)
            with xharness.App(wintest.BINARY, cwd.path, xvfb=x) as app:
                app.wait_window()

                # Nothing typed yet: both buttons refuse and touch no file.
                app.click(*layout.save.center())
                app.wait_stderr(NO_PATH)
                app.click(*layout.load.center())
                app.wait_stderr(NO_PATH * 2)

                # A path relative to the working directory, then Load.
                app.click(*layout.path_field.center())
                app.type_text("notes/doc.txt")
                app.click(*layout.load.center())

                # A click below the loaded lines puts the cursor at the end.
                field = layout.text_field
                app.click(field.x + 40, field.y + field.h - 10)
                app.type_text("third line\nend")
                app.click(*layout.save.center())
                edited = original + b"third line\nend"
                wintest.wait_file(cwd, "notes/doc.txt", edited)

                # Typing more onto the end of the path: Save writes the same
                # document to the new path and leaves the first file alone.
                app.click(layout.path_field.x + layout.path_field.w - 10, layout.path_field.y + 9)
                app.type_text(".copy")
                app.click(*layout.save.center())
                wintest.wait_file(cwd, "notes/doc.txt.copy", edited)
                self.assertEqual(cwd.read("notes/doc.txt"), edited)

                # A path that names no file: the message, and the document is
                # kept, as Save to that path then shows.
                app.click(layout.path_field.x + layout.path_field.w - 20, layout.path_field.y + 9)
                app.type_text("x")
                app.click(*layout.load.center())
                failed = b"Failed to load file: notes/doc.txt.copyx\n"
                app.wait_stderr(NO_PATH * 2 + failed)
                app.click(*layout.save.center())
                wintest.wait_file(cwd, "notes/doc.txt.copyx", edited)

                app.send_close_request()
                self.assertEqual(app.wait_exit(), 0)
                self.assertEqual(app.stdout(), b"")
                self.assertEqual(app.stderr(), NO_PATH * 2 + failed)
            self.assertEqual(sorted(os.listdir(cwd.file("notes"))),
                             ["doc.txt", "doc.txt.copy", "doc.txt.copyx"])
            self.assertEqual(cwd.read("notes/doc.txt"), edited)

    def test_bytes_kept_through_load_save_and_edit(self):
        layout = wintest.Layout()
        for case, name, original, edited in KEPT_BYTES:
            with self.subTest(case), wintest.WorkDir(with_res=True) as cwd, xharness.Xvfb() as x:
                cwd.write("imgui.ini", layout.ini())
                cwd.write(name, original)
                x.map_unicode_keys(name)
                with xharness.App(wintest.BINARY, cwd.path, xvfb=x) as app:
                    app.wait_window()
                    app.click(*layout.path_field.center())
                    app.type_text(name)
                    app.click(*layout.load.center())
                    # Saved unedited: the same bytes, in a file Save makes anew.
                    os.remove(cwd.file(name))
                    app.click(*layout.save.center())
                    wintest.wait_file(cwd, name, original)

                    image = wintest.look_only(app)
                    app.click(*line_start(image, layout.text_field, 1))
                    app.type_text("#")
                    app.click(*layout.save.center())
                    wintest.wait_file(cwd, name, edited)

                    app.send_close_request()
                    self.assertEqual(app.wait_exit(), 0)
                    self.assertEqual(app.stdout(), b"")
                    self.assertEqual(app.stderr(), b"")
                # The path reached the file system as the UTF-8 it was typed in.
                self.assertEqual(sorted(os.listdir(cwd.path.encode())),
                                 sorted([b"imgui.ini", b"res", name.encode()]))


if __name__ == "__main__":
    wintest.main()
