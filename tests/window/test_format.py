#!/usr/bin/python3 -B
"""A document keeps its file format through everyday editing in the Code
Editor, driven with the X server's keyboard, mouse and clipboard: the bytes
Save writes, and the read-only notice of a document an edit could change."""

import os
import sys

import widgets
import window_test
from window_test import ctrl, key, typed

PLACEMENT = window_test.PanelPlacement(editor_size=(900, 400))

# Set by tests/CMakeLists.txt: whether the build's Dear ImGui has 32-bit
# characters; one of 16-bit characters makes those beyond U+FFFF into U+FFFD.
WIDE_CHARACTERS = os.environ.get("VELKOR_WIDE_CHARACTERS")
if WIDE_CHARACTERS not in ("0", "1"):
    sys.exit("VELKOR_WIDE_CHARACTERS must be 1 (Dear ImGui of 32-bit characters) or 0")
EMOJI = "\U0001F600"
EMOJI_SAVED = EMOJI.encode() if WIDE_CHARACTERS == "1" else b"\xef\xbf\xbd"

START, END = ctrl("Home"), ctrl("End")
SELECT_ALL, CUT, PASTE = ctrl("a"), ctrl("x"), ctrl("v")
RIGHT = key("Right")

TABS = b"\tTAB\n    FOUR\n\t\tTWO\n"
CRLF_LINES = b"line1\r\nline2\r\n"
MIXED = b"line1\r\nline2\n"
LONE_CR = b"before\rafter"
LATIN1 = b"caf\xe9 au lait;"


def read_only(reason, size):
    return "Read-only: %s; showing all %d bytes" % (reason, size)


SPLIT_CRLF = "mixed line ends, an edit could split CR LF"

# Name, the file's bytes, what the clipboard holds first (None: nothing set),
# the edit, the bytes Save writes, and the read-only notice (None: editable).
CASES = [
    ("tabs, all cut and pasted back", TABS, None, [SELECT_ALL, CUT, PASTE], TABS, None),
    ("tab typed", TABS, None, [START, key("Tab"), typed("x")], b"\tx" + TABS, None),
    ("tab pasted", b"ab", b"\t", [END, PASTE], b"ab\t", None),
    ("CRLF, typed at the end of the first line", CRLF_LINES, None, [START, key("End"), typed("X")],
     b"line1X\r\nline2\r\n", None),
    ("CRLF, Enter", CRLF_LINES, None, [START, key("End"), key("Return"), typed("new")],
     b"line1\r\nnew\r\nline2\r\n", None),
    ("CRLF, all cut and pasted back", CRLF_LINES, None, [SELECT_ALL, CUT, PASTE], CRLF_LINES, None),
    ("CRLF, text with LF pasted", CRLF_LINES, b"a\nb\n", [END, PASTE],
     b"line1\r\nline2\r\na\r\nb\r\n", None),
    ("byte order mark", b"\xef\xbb\xbfhello", None, [START, typed("A")],
     b"\xef\xbb\xbfAhello", None),
    ("emoji typed", b"ab", None, [START, RIGHT, typed(EMOJI)], b"a" + EMOJI_SAVED + b"b", None),
    ("emoji pasted", b"ab", EMOJI.encode(), [START, RIGHT, PASTE], b"a" + EMOJI_SAVED + b"b",
     None),
    ("mixed line ends", MIXED, None, [START, key("End"), typed("X")], MIXED,
     read_only(SPLIT_CRLF, len(MIXED))),
    ("lone CR", LONE_CR, None, [START, key("Delete"), typed("X")], LONE_CR,
     read_only(SPLIT_CRLF, len(LONE_CR))),
    ("not UTF-8", LATIN1, None, [START, RIGHT, RIGHT, RIGHT, key("Delete")], LATIN1,
     read_only("not UTF-8 (at offset 3), an edit could change bytes", len(LATIN1))),
]


class FormatTest(window_test.SharedXvfb):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # Programs read the keyboard map when they start.
        cls.x.map_unicode_keys(EMOJI)

    def test_edits_keep_the_format(self):
        for name, original, clipboard, steps, saved, notice in CASES:
            with self.subTest(name), window_test.WorkDir(with_res=True) as cwd, \
                    window_test.edited_document(cwd, self.x, PLACEMENT, original, clipboard,
                                                steps) as (app, found):
                status = widgets.text_cells(widgets.picture(app), found.status_line)
                # Unsaved changes exactly while the text differs from the file's.
                self.assertEqual(status, len(notice or ("Unsaved changes" if saved != original
                                                        else "")))

                # Save writes the whole document over whatever the file holds by now,
                # once told to overwrite it.
                cwd.write("doc.txt", b"changed on disk in the meantime")
                app.click(*found.save.center())
                _, modal = widgets.wait_modal(app)
                app.click(*modal.buttons[0].center())  # Overwrite
                window_test.wait_saved(app, found, cwd, "doc.txt", saved)
                status = widgets.text_cells(widgets.picture(app), found.status_line)
                self.assertEqual(status, len(notice or ""))

                window_test.closes_quietly(self, app)


if __name__ == "__main__":
    window_test.main()
