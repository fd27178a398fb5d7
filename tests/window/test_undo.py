#!/usr/bin/python3 -B
"""Undo, redo, cut, copy and paste in the Code Editor's text field, driven
with the X server's keyboard and clipboard: the keys that once corrupted the
editor's memory, a paste that does not fit, characters that must survive the
clipboard, and the unsaved-changes line through undo."""

import widgets
import window_test
from window_test import ctrl, key, typed

PLACEMENT = window_test.PanelPlacement(editor_size=(900, 400))
UNSAVED = "Unsaved changes"


def document(size):
    """Numbered lines cut to `size` bytes, as the component tests make them."""
    text, line = b"", 1
    while len(text) < size:
        text += b"line %d: the quick brown fox jumps over the dog\n" % line
        line += 1
    return text[:size]


def shift(name):
    return lambda app: app.chord("Shift_L", name)


SELECT_ALL, CUT, PASTE, END = ctrl("a"), ctrl("x"), ctrl("v"), ctrl("End")

CRASH_DOCUMENT = document(600)
LAST_LINE = CRASH_DOCUMENT.rfind(b"\n") + 1
# Home, Enter after the paste: a line break before the last line, which has no line end.
CRASH_EDITED = CRASH_DOCUMENT[:LAST_LINE] + b"\n" + CRASH_DOCUMENT[LAST_LINE:]
CRASH_KEYS = [SELECT_ALL, CUT, PASTE, key("Home"), key("Return")]
TOO_LONG = document(16400)
PAGES = b"page one\f\npage two\n"
CRLF_LINES = b"line1\r\nline2\r\n"

# Name, the file's bytes, what the clipboard holds first (None: nothing set),
# the edit, the bytes Ctrl+S then writes, and the lines below the buttons.
CASES = [
    ("the keys that crashed, ten undos, ten redos", CRASH_DOCUMENT, None,
     CRASH_KEYS + [ctrl("z", 10), ctrl("y", 10)], CRASH_EDITED, [UNSAVED]),
    ("the keys that crashed, ten undos", CRASH_DOCUMENT, None, CRASH_KEYS + [ctrl("z", 10)],
     CRASH_DOCUMENT, []),
    ("a paste that does not fit", document(24), TOO_LONG, [SELECT_ALL, PASTE], document(24),
     ["Paste refused: 16400 bytes do not fit; the editor holds 16383"]),
    ("form feeds through cut and paste", PAGES, None, [SELECT_ALL, CUT, PASTE, PASTE],
     PAGES * 2, [UNSAVED]),
    ("form feeds through Shift+Delete, Ctrl+Insert and Shift+Insert", PAGES, None,
     [SELECT_ALL, shift("Delete"), shift("Insert"), SELECT_ALL, ctrl("Insert"), END,
      shift("Insert")], PAGES * 2, [UNSAVED]),
    ("lines from another program's clipboard", b"", b"one\ntwo\n", [PASTE, PASTE],
     b"one\ntwo\none\ntwo\n", [UNSAVED]),
    ("CRLF, typed and undone to the bytes loaded", CRLF_LINES, None,
     [END, key("Return"), typed("three"), ctrl("z", 2)], CRLF_LINES, []),
    # The V key is the panel's while Ctrl is held; typed, it is a letter.
    ("typing undone to the text loaded, redone with Ctrl+Shift+Z", b"text\n", None,
     [END, typed("velvet"), ctrl("z"), lambda app: app.chord("Control_L", "Z")],
     b"text\nvelvet", [UNSAVED]),
]


class UndoTest(window_test.SharedXvfb):
    def status_lines(self, app, found):
        """The length of each line of text below the buttons."""
        image = widgets.picture(app)
        return [widgets.text_cells(image, row)
                for row in widgets.text_rows(image, found.status_line)]

    def test_undo_redo_and_the_clipboard(self):
        for name, original, clipboard, steps, saved, lines in CASES:
            with self.subTest(name), window_test.WorkDir(with_res=True) as cwd, \
                    window_test.edited_document(cwd, self.x, PLACEMENT, original, clipboard,
                                                steps) as (app, found):
                self.assertEqual(self.status_lines(app, found), [len(l) for l in lines])

                # Typing the path is an edit that fits: the refused paste's line goes.
                window_test.set_path(app, found, "saved.txt")
                app.ctrl("s")
                window_test.wait_file(cwd, "saved.txt", saved)
                self.assertEqual(cwd.read("doc.txt"), original)
                self.assertEqual(self.status_lines(app, found), [])

                window_test.closes_quietly(self, app)


if __name__ == "__main__":
    window_test.main()
