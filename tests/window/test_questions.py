#!/usr/bin/python3 -B
"""No work is lost without asking: the Code Editor's questions before a close,
a Load or an overwrite drops it, or a save puts it over what another program
wrote, their answers, the unsaved-changes and outcome lines, failed saves, and
the keys that save and load, all driven with the X server's keyboard and
mouse."""

import contextlib
import errno
import os
import subprocess
import unittest

import widgets
import window_test
from window_test import NO_PATH

PLACEMENT = window_test.PanelPlacement(editor_size=(900, 400))

DRAFT = b"draft\n"
EDITED = DRAFT + b"!"
OTHER = b"other\n"
UNSAVED = "Unsaved changes"
LOADED = "Loaded doc.txt (6 bytes)"

CLOSE, LOAD, OVERWRITE, CHANGED = "close", "load", "overwrite", "changed"


def question(kind, path):
    """The title, the message and the answers of a question."""
    if kind == CLOSE:
        return ("Unsaved changes",
                "The document has changes that are not saved. Save them before closing?",
                ["Save", "Close without saving", "Keep editing"])
    if kind == LOAD:
        return ("Unsaved changes", "Loading %s drops the changes that are not saved." % path,
                ["Load anyway", "Keep editing"])
    if kind == CHANGED:
        return ("File changed on disk",
                "%s has changed on disk since it was loaded or saved here. Overwrite it with "
                "this document?" % path, ["Overwrite", "Keep editing"])
    return ("File exists", "%s is another file. Overwrite it with this document?" % path,
            ["Overwrite", "Keep editing"])


# What asks, each with the path of the other file typed first: the close
# request as a window manager sends it, the buttons and their keys.
def close_request(app, found):
    app.send_close_request()


def load_button(app, found):
    window_test.set_path(app, found, "other.txt")
    app.click(*found.load.center())


def load_enter(app, found):
    window_test.set_path(app, found, "other.txt")
    app.key("Return")


def save_button(app, found):
    window_test.set_path(app, found, "other.txt")
    app.click(*found.save.center())


def save_ctrl_s(app, found):
    window_test.set_path(app, found, "other.txt")
    app.ctrl("s")


# What asks, the question, the answer (Escape: the key), then doc.txt's and
# other.txt's bytes, the document as a later save to later.txt writes it
# (None: the answer ended the program) and whether it has unsaved changes.
CASES = [
    (close_request, CLOSE, "Escape", DRAFT, OTHER, EDITED, True),
    (close_request, CLOSE, "Keep editing", DRAFT, OTHER, EDITED, True),
    (close_request, CLOSE, "Close without saving", DRAFT, OTHER, None, False),
    (close_request, CLOSE, "Save", EDITED, OTHER, None, False),
    (load_button, LOAD, "Escape", DRAFT, OTHER, EDITED, True),
    (load_enter, LOAD, "Keep editing", DRAFT, OTHER, EDITED, True),
    (load_button, LOAD, "Load anyway", DRAFT, OTHER, OTHER, False),
    (load_enter, LOAD, "Load anyway", DRAFT, OTHER, OTHER, False),
    (save_button, OVERWRITE, "Escape", DRAFT, OTHER, EDITED, True),
    (save_ctrl_s, OVERWRITE, "Keep editing", DRAFT, OTHER, EDITED, True),
    (save_button, OVERWRITE, "Overwrite", DRAFT, EDITED, EDITED, False),
    (save_ctrl_s, OVERWRITE, "Overwrite", DRAFT, EDITED, EDITED, False),
]


class QuestionsTest(window_test.SharedXvfb):
    @contextlib.contextmanager
    def start(self, cwd):
        """The editor on doc.txt and other.txt; self.found are its widgets."""
        cwd.write("doc.txt", DRAFT)
        cwd.write("other.txt", OTHER)
        with window_test.placed_editor(cwd, self.x, PLACEMENT) as (app, found):
            self.found = found
            yield app

    def edit_document(self, app):
        """Loads doc.txt through Enter in the path field and adds a "!"."""
        app.click(*self.found.path_field.center())
        app.type_text("doc.txt")
        app.key("Return")
        self.assertEqual(self.line_length(app, self.found.outcome_line), len(LOADED))
        self.type_at_end(app, "!")
        self.assertEqual(self.line_length(app, self.found.status_line), len(UNSAVED))

    def type_at_end(self, app, text):
        """Types `text` at the end of the document, from the text field."""
        app.click(*self.found.text_field.center())
        app.ctrl("End")
        app.type_text(text)

    def line_length(self, app, line):
        """The length of a line of the panel while no question is shown."""
        return widgets.text_cells(widgets.wait_no_modal(app), line)

    def asked(self, app, kind, path="other.txt"):
        """Checks the question shown, centred in the dimmed window; gives
        its buttons by their labels."""
        image, modal = widgets.wait_modal(app)
        title, message, answers = question(kind, path)
        centre = app.size()[0] // 2, app.size()[1] // 2
        for got, want in zip(modal.rect.center(), centre):
            self.assertLessEqual(abs(got - want), 1, "%r is not centred" % modal.rect)
        self.assertEqual(widgets.text_cells(image, modal.title_line), len(title))
        self.assertEqual(widgets.text_cells(image, modal.message_line), len(message))
        self.assertEqual([widgets.text_cells(image, b) for b in modal.buttons],
                         [len(a) for a in answers])
        self.assertEqual(len({b.y for b in modal.buttons}), 1, modal.buttons)
        return dict(zip(answers, modal.buttons))

    def answer(self, app, buttons, label, ends_program=False):
        if label == "Escape":
            app.key("Escape")
        else:
            app.click(*buttons[label].center(), ends_program=ends_program)

    def closes_after_saving(self, app, cwd, document):
        """A close request with unsaved changes, answered Save to later.txt."""
        window_test.set_path(app, self.found, "later.txt")
        app.send_close_request()
        self.answer(app, self.asked(app, CLOSE), "Save", ends_program=True)
        self.assertEqual(app.wait_exit(), 0)
        self.assertEqual(cwd.read("later.txt"), document)

    def test_each_question_and_answer(self):
        for ask, kind, label, doc, other, document, unsaved in CASES:
            with self.subTest("%s, %s" % (ask.__name__, label)), \
                    window_test.WorkDir(with_res=True) as cwd, self.start(cwd) as app:
                self.edit_document(app)
                ask(app, self.found)
                buttons = self.asked(app, kind)
                self.assertEqual((cwd.read("doc.txt"), cwd.read("other.txt")), (DRAFT, OTHER))

                self.answer(app, buttons, label, ends_program=document is None)
                if document is None:
                    self.assertEqual(app.wait_exit(), 0)
                else:
                    self.assertEqual(self.line_length(app, self.found.status_line),
                                     len(UNSAVED) if unsaved else 0)
                    self.assertIsNone(app.proc.poll())
                    if unsaved:
                        self.closes_after_saving(app, cwd, document)
                    else:
                        window_test.set_path(app, self.found, "later.txt")
                        app.ctrl("s")
                        window_test.wait_saved(app, self.found, cwd, "later.txt", document)
                        app.send_close_request()  # nothing unsaved: at once
                        self.assertEqual(app.wait_exit(), 0)
                self.assertEqual((cwd.read("doc.txt"), cwd.read("other.txt")), (doc, other))
                expected = ["doc.txt", "imgui.ini", "other.txt", "res"]
                if document is not None:
                    expected.insert(2, "later.txt")
                self.assertEqual(cwd.listing(), expected)
                self.assertEqual(app.stdout(), b"")
                self.assertEqual(app.stderr(), b"")

    def test_keep_editing_after_load_leaves_no_trap(self):
        # The name typed only to load goes from File Path with Keep editing:
        # the next Ctrl+S saves the document to its own file, asking nothing.
        for label in ("Keep editing", "Escape"):
            with self.subTest(label), window_test.WorkDir(with_res=True) as cwd, \
                    self.start(cwd) as app:
                self.edit_document(app)
                load_button(app, self.found)
                self.answer(app, self.asked(app, LOAD), label)
                image = widgets.wait_no_modal(app)
                self.assertEqual(widgets.text_cells(image, self.found.path_field),
                                 len("doc.txt"))
                app.ctrl("s")
                window_test.wait_file(cwd, "doc.txt", EDITED)
                self.assertEqual(self.line_length(app, self.found.status_line), 0)
                self.assertEqual(cwd.read("other.txt"), OTHER)
                app.send_close_request()  # nothing unsaved: at once
                self.assertEqual(app.wait_exit(), 0)
                self.assertEqual(cwd.listing(), ["doc.txt", "imgui.ini", "other.txt", "res"])
                self.assertEqual(app.stderr(), b"")

    def test_ctrl_s_saves_and_enter_loads(self):
        with window_test.WorkDir(with_res=True) as cwd, self.start(cwd) as app:
            self.edit_document(app)  # loaded through Enter
            # The document's own file: saved at once, no question.
            app.ctrl("s")
            window_test.wait_saved(app, self.found, cwd, "doc.txt", EDITED)
            self.assertEqual(self.line_length(app, self.found.outcome_line),
                             len("Saved doc.txt (7 bytes)"))
            self.assertEqual(self.line_length(app, self.found.status_line), 0)

            # Enter in the text field is a line break, s without Ctrl a letter.
            self.type_at_end(app, "\ns")
            app.ctrl("s")
            window_test.wait_saved(app, self.found, cwd, "doc.txt", EDITED + b"\ns")

            window_test.set_path(app, self.found, "")
            app.ctrl("s")
            app.wait_stderr(NO_PATH)
            self.assertEqual(self.line_length(app, self.found.outcome_line),
                             len("No file path specified"))
            app.key("Return")
            app.wait_stderr(NO_PATH * 2)
            # Nothing unsaved: the window closes at once.
            app.send_close_request()
            self.assertEqual(app.wait_exit(), 0)
            self.assertEqual(cwd.read("doc.txt"), EDITED + b"\ns")

    def test_save_over_changes_on_disk_asks(self):
        # What another program does to doc.txt after the editor loaded it. The
        # times are set, since a rewrite within one tick of the file system's
        # clock keeps the old one.
        def new_bytes(cwd):
            cwd.write("doc.txt", OTHER + b"regenerated\n")

        def same_size_newer_time(cwd):
            before = os.stat(cwd.file("doc.txt")).st_mtime_ns
            cwd.write("doc.txt", DRAFT.upper())
            os.utime(cwd.file("doc.txt"), ns=(before, before + 2 * 10**9))

        def replaced_by_rename(cwd):
            before = os.stat(cwd.file("doc.txt")).st_mtime_ns
            cwd.write("doc.txt.new", DRAFT.upper())
            os.utime(cwd.file("doc.txt.new"), ns=(before, before))
            os.replace(cwd.file("doc.txt.new"), cwd.file("doc.txt"))

        saved = "Saved doc.txt (7 bytes) over changes made on disk"
        for change, theirs in [(new_bytes, OTHER + b"regenerated\n"),
                               (same_size_newer_time, DRAFT.upper()),
                               (replaced_by_rename, DRAFT.upper())]:
            with self.subTest(change.__name__), window_test.WorkDir(with_res=True) as cwd, \
                    self.start(cwd) as app:
                self.edit_document(app)
                change(cwd)
                app.ctrl("s")
                self.answer(app, self.asked(app, CHANGED, "doc.txt"), "Escape")
                self.assertEqual(self.line_length(app, self.found.status_line), len(UNSAVED))
                self.assertEqual(cwd.read("doc.txt"), theirs)

                # Asked again, the same as from the button.
                app.click(*self.found.save.center())
                self.answer(app, self.asked(app, CHANGED, "doc.txt"), "Overwrite")
                window_test.wait_saved(app, self.found, cwd, "doc.txt", EDITED)
                self.assertEqual(self.line_length(app, self.found.outcome_line), len(saved))
                self.assertEqual(self.line_length(app, self.found.status_line), 0)
                # The file is the document's own again: saved at once.
                self.type_at_end(app, "?")
                app.ctrl("s")
                window_test.wait_saved(app, self.found, cwd, "doc.txt", EDITED + b"?")
                app.send_close_request()
                self.assertEqual(app.wait_exit(), 0)
                self.assertEqual(cwd.listing(), ["doc.txt", "imgui.ini", "other.txt", "res"])
                self.assertEqual(app.stderr(), b"")

    @unittest.skipIf(not os.path.exists("/dev/full"), "no /dev/full")
    def test_failed_save_keeps_the_document_and_the_question(self):
        full = "/dev/full"
        # The system's own words: Wine's for ERROR_DISK_FULL under Wine.
        reason = "Disk full" if window_test.is_windows() else "No space left on device"
        failed = "Failed to save %s: %s" % (full, reason)
        with window_test.WorkDir(with_res=True) as cwd, self.start(cwd) as app:
            self.edit_document(app)
            window_test.set_path(app, self.found, full)
            app.send_close_request()
            self.answer(app, self.asked(app, CLOSE), "Save")
            # Wine reaches /dev/full through drive Z:, but not as a file that exists.
            kind = CLOSE
            if not window_test.is_windows():
                kind = OVERWRITE
                self.answer(app, self.asked(app, OVERWRITE, full), "Overwrite")
            app.wait_stderr(b"Failed to save file: %s\n" % full.encode())
            # The question stays, with the reason under its message.
            image, modal = widgets.wait_modal(app)
            message, shown = widgets.text_rows(image, modal.message_line)
            self.assertEqual(widgets.text_cells(image, message), len(question(kind, full)[1]))
            self.assertEqual(widgets.text_cells(image, shown), len(failed))
            self.assertIsNone(app.proc.poll())

            app.key("Escape")
            self.assertEqual(self.line_length(app, self.found.outcome_line), len(failed))
            self.assertEqual(self.line_length(app, self.found.status_line), len(UNSAVED))
            self.assertEqual(cwd.read("doc.txt"), DRAFT)
            self.closes_after_saving(app, cwd, EDITED)
            self.assertEqual(app.stderr(), b"Failed to save file: %s\n" % full.encode())

    def marked(self, app, expected):
        """Checks that the question shown marks the answer `expected` alone."""
        _, modal = widgets.wait_modal(app)
        self.assertEqual(modal.marked, [expected])

    def test_the_keyboard_answers_the_questions(self):
        with window_test.WorkDir(with_res=True) as cwd, self.start(cwd) as app:
            self.edit_document(app)
            # Closing marks Save; the keys move the mark round the answers.
            app.send_close_request()
            self.marked(app, 0)
            for move, marked in [(["Tab"], 1), (["Right"], 2), (["Tab"], 0),
                                 (["Shift_L", "Tab"], 2), (["Left"], 1), (["Up"], 0),
                                 (["Down"], 1), (["Right"], 2)]:
                if len(move) == 2:
                    app.chord(*move)
                else:
                    app.key(*move)
                self.marked(app, marked)
            app.key("KP_Enter")  # Keep editing
            self.assertEqual(self.line_length(app, self.found.status_line), len(UNSAVED))

            # Enter in File Path asks, and the same Enter does not answer: Keep
            # editing is marked; Shift+Tab marks Load anyway, Space presses it.
            window_test.set_path(app, self.found, "other.txt")
            app.key("Return")
            self.marked(app, 1)
            app.chord("Shift_L", "Tab")
            self.marked(app, 0)
            app.key("space")
            self.assertEqual(self.line_length(app, self.found.outcome_line),
                             len("Loaded other.txt (6 bytes)"))
            self.assertEqual(self.line_length(app, self.found.status_line), 0)

            # Enter presses Save, which saves and closes.
            self.type_at_end(app, "!")
            app.send_close_request()
            self.marked(app, 0)
            app.key("Return", ends_program=True)
            self.assertEqual(app.wait_exit(), 0)
            self.assertEqual((cwd.read("doc.txt"), cwd.read("other.txt")), (DRAFT, OTHER + b"!"))
            self.assertEqual(app.stderr(), b"")

    def test_a_failed_save_shows_its_reason_inside_the_question(self):
        for path, console, reason in [
                ("adir", b"Failed to save file: adir\n", "Failed to save adir: Is a directory"),
                ("", NO_PATH, "No file path specified")]:
            with self.subTest(path or "no path"), window_test.WorkDir(with_res=True) as cwd, \
                    self.start(cwd) as app:
                os.mkdir(cwd.file("adir"))
                self.edit_document(app)
                window_test.set_path(app, self.found, path)
                app.send_close_request()
                self.marked(app, 0)
                app.key("Return")  # Save
                app.wait_stderr(console)
                image, modal = widgets.wait_modal(app)
                self.assertEqual(modal.marked, [0])
                message, shown = widgets.text_rows(image, modal.message_line)
                self.assertEqual(widgets.text_cells(image, message), len(question(CLOSE, "")[1]))
                # Under Wine the system's words are Wine's: the same as the outcome line's.
                reason_cells = widgets.text_cells(image, shown)
                app.key("Escape")
                self.assertEqual(self.line_length(app, self.found.outcome_line), reason_cells)
                if path == "" or not window_test.is_windows():
                    self.assertEqual(reason_cells, len(reason))
                self.closes_after_saving(app, cwd, EDITED)
                self.assertEqual(app.stderr(), console)

    def test_save_keeps_links_and_mode(self):
        windows = window_test.is_windows()
        with window_test.WorkDir(with_res=True) as cwd, self.start(cwd) as app:
            os.link(cwd.file("other.txt"), cwd.file("other-too.txt"))
            if not windows:
                # Neither has a meaning Wine keeps through a save.
                os.chmod(cwd.file("doc.txt"), 0o640)
                os.symlink("doc.txt", cwd.file("link.txt"))
            for path, target, bytes_before in [("link.txt", "doc.txt", DRAFT),
                                               ("other.txt", "other-too.txt", OTHER)]:
                if windows and path == "link.txt":
                    continue
                window_test.set_path(app, self.found, path)
                app.key("Return")
                self.type_at_end(app, "!")
                app.ctrl("s")  # the document's own file: no question
                window_test.wait_saved(app, self.found, cwd, target, bytes_before + b"!")
            self.assertEqual(os.stat(cwd.file("other.txt")).st_nlink, 2)
            self.assertEqual(cwd.read("other.txt"), OTHER + b"!")
            if not windows:
                self.assertTrue(os.path.islink(cwd.file("link.txt")))
                self.assertEqual(os.readlink(cwd.file("link.txt")), "doc.txt")
                self.assertEqual(os.stat(cwd.file("doc.txt")).st_mode & 0o7777, 0o640)
            app.send_close_request()
            self.assertEqual(app.wait_exit(), 0)
            self.assertEqual(app.stderr(), b"")
            expected = ["doc.txt", "imgui.ini", "other-too.txt", "other.txt", "res"]
            self.assertEqual(cwd.listing(), sorted(expected + ([] if windows else ["link.txt"])))

    def test_full_disk_keeps_the_old_bytes(self):
        long_text = b"".join(b"line %04d of a document longer than a page\n" % i
                             for i in range(150))
        with window_test.WorkDir(with_res=True) as cwd:
            folder = cwd.file("full")
            os.mkdir(folder)
            mount = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder],
                                   stdin=subprocess.DEVNULL, capture_output=True)
            if mount.returncode != 0:
                self.skipTest("cannot mount a tmpfs: " + mount.stderr.decode(errors="replace"))
            try:
                cwd.write("full/doc.txt", DRAFT)
                fill(cwd.file("full/filler"))
                with self.start(cwd) as app:
                    self.save_on_a_full_disk(app, cwd, long_text)
                self.assertEqual(sorted(os.listdir(folder)), ["doc.txt"])
            finally:
                subprocess.run(["umount", folder], check=True)

    def save_on_a_full_disk(self, app, cwd, long_text):
        window_test.load_path(app, self.found, "full/doc.txt")
        self.x.set_clipboard(long_text)
        app.click(*self.found.text_field.center())
        app.ctrl("a")
        app.ctrl("v")
        app.ctrl("s")
        app.wait_stderr(b"Failed to save file: full/doc.txt\n")
        self.assertEqual(cwd.read("full/doc.txt"), DRAFT)
        self.assertEqual(self.line_length(app, self.found.status_line), len(UNSAVED))

        os.remove(cwd.file("full/filler"))
        app.ctrl("s")
        window_test.wait_saved(app, self.found, cwd, "full/doc.txt", long_text)
        app.send_close_request()
        self.assertEqual(app.wait_exit(), 0)
        self.assertEqual(app.stderr(), b"Failed to save file: full/doc.txt\n")


def fill(path):
    """Writes to `path` until the file system is full."""
    with open(path, "wb", buffering=0) as f:
        while True:
            try:
                f.write(b"\0" * 4096)
            except OSError as e:
                if e.errno != errno.ENOSPC:
                    raise
                return


if __name__ == "__main__":
    window_test.main()
