#!/usr/bin/python3 -B
"""The Code Editor and the X selections, driven through the X server: a
clipboard owner that never answers (the editor goes on drawing, saves, ends
on SIGTERM with its recovery copy up to date), every character of a paste (a
zero byte, Latin-1 STRING, INCR transfers), the whole of a read-only document
copied out, the primary selection, and the clipboard handed to a clipboard
manager at the end."""

import contextlib
import os
import signal
import subprocess

import editor_process
import widgets
import window_test
from harness import DEADLINE, HarnessError, clean_env, die_with_parent, wait_until
from test_recovery import copies, document_path
from test_undo import document
from window_test import ctrl, typed

PLACEMENT = window_test.PanelPlacement(editor_size=(900, 400))
OWNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "clipboard_owner.py")
UNSAVED = "Unsaved changes"
NO_ANSWER = "Paste failed: the program holding the clipboard did not answer"
PASTE = ctrl("v")


@contextlib.contextmanager
def owner(xvfb, mode, data=b"", selection="CLIPBOARD"):
    """A program of the test's own holding `selection` with `data`, serving
    it as clipboard_owner.py's `mode` says until the block ends."""
    proc = subprocess.Popen(["/usr/bin/python3", "-B", OWNER, selection, mode],
                            env=clean_env(xvfb.display), stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, preexec_fn=die_with_parent)
    try:
        proc.stdin.write(data)
        proc.stdin.close()
        if proc.stdout.readline() != b"ready\n":
            raise HarnessError("the clipboard owner did not start: %r" % proc.wait())
        yield proc
    finally:
        proc.kill()
        proc.wait()
        proc.stdout.close()


def selection_text(xvfb, selection):
    """What the program holding `selection` gives as UTF8_STRING."""
    return subprocess.run(
        ["xclip", "-selection", selection, "-target", "UTF8_STRING", "-out"],
        env=clean_env(xvfb.display), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
        stderr=subprocess.DEVNULL, timeout=DEADLINE).stdout


class ClipboardTest(window_test.SharedXvfb):
    def x11_only(self):
        if window_test.is_windows():
            self.skipTest("the primary selection and the clipboard manager are X11's; Wine's "
                          "clipboard takes the X selections into Windows' own")

    def status_lines(self, app, found):
        """The length of each line of text below the buttons."""
        image = widgets.picture(app)
        return [widgets.text_cells(image, row)
                for row in widgets.text_rows(image, found.status_line)]

    def wait_status(self, app, found, lines):
        expected = [len(line) for line in lines]
        try:
            wait_until("the lines %r" % lines, lambda: self.status_lines(app, found) == expected)
        except HarnessError:
            raise AssertionError("lines of %r cells below the buttons, not %r"
                                 % (self.status_lines(app, found), expected)) from None

    def test_an_owner_that_never_answers(self):
        with editor_process.StateFolder(window_test.BINARY) as state, \
                window_test.WorkDir(with_res=True) as cwd, owner(self.x, "silent"), \
                window_test.edited_document(cwd, self.x, PLACEMENT, b"draft\n", None,
                                            [ctrl("End"), typed("one"), PASTE],
                                            state=state) as (app, found):
            # Ctrl+S while the paste waits, then the notice once it has given up.
            # Under Wine, Wine's own clipboard asks the X owner and gives up,
            # and the paste finds no text.
            app.ctrl("s")
            window_test.wait_file(cwd, "doc.txt", b"draft\none")
            self.wait_status(app, found, [] if window_test.is_windows() else [NO_ANSWER])

            # A stop signal while the next paste waits: the work is kept, the
            # editor ends as a close does (under Wine SIGINT, the console's Ctrl+C).
            app.type_text("two")
            app.ctrl("v")
            app.proc.send_signal(signal.SIGINT if window_test.is_windows() else signal.SIGTERM)
            self.assertEqual(app.wait_exit(), 0)
            self.assertEqual(copies(state), [(document_path(cwd, "doc.txt"), b"draft\nonetwo")])
            self.assertEqual(cwd.read("doc.txt"), b"draft\none")

    def test_a_paste_keeps_every_character(self):
        cases = [
            ("a zero byte", "utf8", b"before\0after", b"before\xef\xbf\xbdafter",
             [UNSAVED, "Pasted with U+FFFD for 1 zero byte, which the editor cannot hold"]),
            ("Latin-1, the owner's only form", "string", b"na\xefve caf\xe9 \xa92024",
             "na\u00efve caf\u00e9 \u00a92024".encode(), [UNSAVED]),
            ("an INCR transfer", "incr", document(12000), document(12000), [UNSAVED]),
            ("an INCR transfer of 1 MiB", "incr", document(1 << 20), b"",
             ["Paste refused: 1048576 bytes do not fit; the editor holds 16383"]),
        ]
        if window_test.is_windows():
            del cases[0]  # Windows' clipboard text ends at its first zero byte
        for name, mode, served, saved, lines in cases:
            with self.subTest(name), window_test.WorkDir(with_res=True) as cwd, \
                    owner(self.x, mode, served), \
                    window_test.edited_document(cwd, self.x, PLACEMENT, b"", None,
                                                [PASTE]) as (app, found):
                self.wait_status(app, found, lines)
                window_test.set_path(app, found, "saved.txt")
                app.ctrl("s")
                window_test.wait_file(cwd, "saved.txt", saved)
                app.proc.kill()
                app.wait_exit()

    def test_copy_out_of_a_read_only_document(self):
        cases = [
            ("longer than the editor holds", document(20000), document(20000),
             ["Read-only: too long for the editor; showing the first 16383 of 20000 bytes",
              "Copied the whole document (20000 bytes)"]),
            ("not UTF-8", b"caf\xe9\n", b"caf\xef\xbf\xbd\n",
             ["Read-only: not UTF-8 (at offset 3), an edit could change bytes; showing all "
              "5 bytes", "Copied with U+FFFD for 1 byte that the clipboard cannot hold as text"]),
        ]
        for name, original, copied, lines in cases:
            with self.subTest(name), window_test.WorkDir(with_res=True) as cwd, \
                    window_test.edited_document(cwd, self.x, PLACEMENT, original, None,
                                                [ctrl("a"), ctrl("c")]) as (app, found):
                self.wait_status(app, found, lines)
                self.assertEqual(selection_text(self.x, "clipboard"), copied)
                window_test.closes_quietly(self, app)

    def test_the_selection_is_the_primary_selection(self):
        self.x11_only()
        with window_test.WorkDir(with_res=True) as cwd, \
                window_test.edited_document(cwd, self.x, PLACEMENT, b"alpha beta\ngamma\n",
                                            None, [ctrl("Home"), lambda app: app.chord(
                                                "Shift_L", "End")]) as (app, found):
            wait_until("the selection as the primary selection",
                       lambda: selection_text(self.x, "primary") == b"alpha beta")
            # Another program's, then the same text selected anew: the editor's again.
            with owner(self.x, "utf8", b"theirs", selection="PRIMARY"):
                self.assertEqual(selection_text(self.x, "primary"), b"theirs")
            app.click(*found.text_field.center())
            ctrl("Home")(app)
            app.chord("Shift_L", "End")
            wait_until("the selection taken back",
                       lambda: selection_text(self.x, "primary") == b"alpha beta")
            window_test.closes_quietly(self, app)

    def test_the_clipboard_outlives_the_editor(self):
        self.x11_only()
        text = b"copied, and kept when the editor has gone\n"
        with window_test.WorkDir(with_res=True) as cwd, \
                owner(self.x, "manager", selection="CLIPBOARD_MANAGER"):
            with window_test.edited_document(cwd, self.x, PLACEMENT, text, None,
                                             [ctrl("a"), ctrl("c")]) as (app, found):
                wait_until("the copy", lambda: selection_text(self.x, "clipboard") == text)
                window_test.closes_quietly(self, app)
            self.assertEqual(selection_text(self.x, "clipboard"), text)

    def test_a_clipboard_manager_that_never_answers(self):
        # The editor ends all the same, as soon as it has given up on it.
        self.x11_only()
        with window_test.WorkDir(with_res=True) as cwd, \
                owner(self.x, "silent", selection="CLIPBOARD_MANAGER"), \
                window_test.edited_document(cwd, self.x, PLACEMENT, b"copied\n", None,
                                            [ctrl("a"), ctrl("c")]) as (app, found):
            wait_until("the copy", lambda: selection_text(self.x, "clipboard") == b"copied\n")
            window_test.closes_quietly(self, app)

    def test_a_middle_click_pastes_the_primary_selection_where_it_points(self):
        self.x11_only()
        with window_test.WorkDir(with_res=True) as cwd, \
                owner(self.x, "utf8", b"XY ", selection="PRIMARY"), \
                window_test.edited_document(cwd, self.x, PLACEMENT, b"alpha beta\ngamma\n",
                                            None, []) as (app, found):
            # Into the active field, then into the field left for File Path.
            rows = widgets.text_rows(widgets.picture(app), found.text_field)
            app.click(rows[1].x + 1, rows[1].y + 2, button=2)
            app.click(*found.path_field.center())
            app.click(rows[0].x + 1, rows[0].y + rows[0].h // 2, button=2)
            self.wait_status(app, found, [UNSAVED])
            app.ctrl("s")
            window_test.wait_file(cwd, "doc.txt", b"XY alpha beta\nXY gamma\n")
            window_test.closes_quietly(self, app)


if __name__ == "__main__":
    window_test.main()
