#!/usr/bin/python3 -B
"""Unsaved work outlives the editor: the recovery copy in the per-user state
folder, left by an editor killed with SIGKILL and offered at the next start
(Restore, Discard, Decide later), offered only once its editor has gone and
to one editor alone, 1100 copies offered under a limit of 1024 open files,
a copy that cannot be kept and its line gone once one is, and the signals that end the
editor as a close does, keeping the work (under Wine SIGINT, which reaches
the program as the console's Ctrl+C, and the end of the Windows session); all
driven through the X server."""

import os
import resource
import signal
import subprocess
import time

import editor_process
import widgets
import window_test
import xserver
from editor_window import EditorWindow
from harness import DEADLINE, HarnessError, wait_until

PLACEMENT = window_test.PanelPlacement(editor_size=(900, 400))

DRAFT = b"draft\n"
TITLE = "Unsaved changes kept"
ANSWERS = ["Restore", "Discard", "Decide later"]
MANY_ANSWERS = ["Restore", "Discard", "Discard all older than this", "Decide later"]
UNSAVED = "Unsaved changes"
MAGIC = b"VelkorGameEngine recovery copy 1\n"


def offer(name):
    """The question's message for a copy of `name`; the time is as long as any."""
    return "Unsaved changes to %s from 2026-12-20 14:02 were kept when the editor stopped." % name


def copy_line(place, count, data):
    """The question's line that gives the copy's place among them, its time
    and its size."""
    return "Copy %d of %d: taken 2026-12-20 14:02:33, %d bytes" % (place, count, len(data))


def encode(path, data, seconds):
    """A recovery copy's file, of a file whose stamp says nothing."""
    return (MAGIC + b"time %d\nstamp 0 0 0 0 0 0 0\n" % seconds + b"path %d\n" % len(path) + path
            + b"\nbytes %d\n" % len(data) + data)


def document_path(cwd, name):
    """The absolute path the editor records for `name` in `cwd`: under Wine a
    path on drive Z:, which is the root of the file system."""
    path = os.path.join(cwd.path, name)
    if window_test.is_windows():
        path = "Z:" + path.replace("/", "\\")
    return path.encode()


def parse_copy(data):
    """(path, document bytes) of a recovery copy's file: a header of lines,
    the path and the bytes each after a line that gives its length."""
    if not data.startswith(MAGIC):
        raise AssertionError("not a recovery copy: %r" % data[:40])
    rest = data[len(MAGIC):]
    for name in (b"time ", b"stamp "):
        line, rest = rest.split(b"\n", 1)
        if not line.startswith(name):
            raise AssertionError("no %r line in %r" % (name, data))
    line, rest = rest.split(b"\n", 1)
    length = int(line[len(b"path "):])
    path, rest = rest[:length], rest[length + 1:]
    line, rest = rest.split(b"\n", 1)
    if int(line[len(b"bytes "):]) != len(rest):
        raise AssertionError("a copy cut short: %r" % data)
    return path, rest


def copies(state):
    """The recovery copies in the state folder, as (path, bytes)."""
    folder = state.recovery()
    if not os.path.isdir(folder):
        return []
    found = []
    for name in sorted(os.listdir(folder)):
        if name.endswith(".copy"):
            try:
                with open(os.path.join(folder, name), "rb") as f:
                    found.append(parse_copy(f.read()))
            except FileNotFoundError:
                pass  # replaced meanwhile
    return found


def recovery_files(state):
    folder = state.recovery()
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


class RecoveryTest(window_test.SharedXvfb):
    def start(self, cwd, state, xvfb=None):
        """The editor started in `cwd` with its panels placed and `state` as
        its state folder; it may ask a question at once."""
        cwd.write_text("imgui.ini", PLACEMENT.ini())
        app = EditorWindow(window_test.BINARY, cwd.path, xvfb or self.x, state=state)
        try:
            app.wait_window()
        except BaseException:
            app.close()
            raise
        return app

    def edit(self, app, name, typed):
        """Loads `name`, types `typed` at its end; gives the panel's widgets."""
        _, found = widgets.picture_with_layout(app)
        window_test.load_and_type(app, found, name, typed)
        image = widgets.wait_no_modal(app)
        self.assertEqual(widgets.text_cells(image, found.status_line), len(UNSAVED))
        return found

    def leave_unsaved_work(self, cwd, state, name, typed, edited):
        """An editor edits `name` and is killed with SIGKILL once its copy
        holds the edit."""
        before = cwd.read(name)
        with self.start(cwd, state) as app:
            self.edit(app, name, typed)
            expected = [(document_path(cwd, name), edited)]
            wait_until("the recovery copy of the edit", lambda: copies(state) == expected)
            app.proc.kill()
            app.wait_exit()
        self.assertEqual(cwd.read(name), before)
        self.assertEqual(len(recovery_files(state)), 2, "the copy and its lock")

    def asked(self, app, name):
        """Checks the question that offers a copy of `name`, with Decide later
        marked; gives its buttons by their labels."""
        image, modal = widgets.wait_modal(app)
        self.assertEqual(widgets.text_cells(image, modal.title_line), len(TITLE))
        first = widgets.text_rows(image, modal.message_line)[0]
        self.assertEqual(widgets.text_cells(image, first), len(offer(name)))
        self.assertEqual([widgets.text_cells(image, b) for b in modal.buttons],
                         [len(a) for a in ANSWERS])
        self.assertEqual(modal.marked, [2])
        return dict(zip(ANSWERS, modal.buttons))

    def closes_at_once(self, app):
        """Nothing is unsaved: a close request ends the editor."""
        widgets.wait_no_modal(app)
        app.send_close_request()
        self.assertEqual(app.wait_exit(), 0)

    def test_a_killed_editors_work_is_restored_and_saved(self):
        # The document, what is typed at its end, its bytes then, and how
        # Restore is given: a click, or the keys that mark and press it.
        documents = [
            ("LF", DRAFT, "!", DRAFT + b"!", None),
            ("CRLF", b"one\r\ntwo\r\n", "three\n", b"one\r\ntwo\r\nthree\r\n", ["Tab", "Return"]),
            ("byte order mark", b"\xef\xbb\xbftext\n", "!", b"\xef\xbb\xbftext\n!",
             ["Left", "Left", "space"]),
        ]
        for kind, original, typed, edited, keys in documents:
            with self.subTest(kind), editor_process.StateFolder(window_test.BINARY) as state, \
                    window_test.WorkDir(with_res=True) as cwd:
                cwd.write("doc.txt", original)
                self.leave_unsaved_work(cwd, state, "doc.txt", typed, edited)
                with self.start(cwd, state) as app:
                    buttons = self.asked(app, "doc.txt")
                    if keys:
                        for key in keys:
                            app.key(key)
                    else:
                        app.click(*buttons["Restore"].center())
                    image = widgets.wait_no_modal(app)
                    found = widgets.FoundLayout(image)
                    self.assertEqual(widgets.text_cells(image, found.outcome_line),
                                     len("Restored unsaved changes to doc.txt"))
                    self.assertEqual(widgets.text_cells(image, found.status_line), len(UNSAVED))
                    self.assertEqual(widgets.text_cells(image, found.path_field),
                                     len(document_path(cwd, "doc.txt")))
                    self.assertEqual(cwd.read("doc.txt"), original)
                    app.ctrl("s")
                    try:
                        window_test.wait_saved(app, found, cwd, "doc.txt", edited)
                    except AssertionError as e:
                        corner = widgets.corner(widgets.picture(app))
                        raise AssertionError("%s; a question shown: %s; stderr: %r"
                                             % (e, corner != widgets.CLEAR, app.stderr())) from None
                    wait_until("the copy to go", lambda: recovery_files(state) == [])
                    app.send_close_request()
                    self.assertEqual(app.wait_exit(), 0)
                    self.assertEqual(app.stderr(), b"")
                self.assertEqual(cwd.listing(), ["doc.txt", "imgui.ini", "res"])

    def test_decide_later_keeps_the_copy_discard_removes_it(self):
        with editor_process.StateFolder(window_test.BINARY) as state, \
                window_test.WorkDir(with_res=True) as cwd:
            cwd.write("doc.txt", DRAFT)
            self.leave_unsaved_work(cwd, state, "doc.txt", "!", DRAFT + b"!")
            kept = copies(state)
            for answer in ["Escape", "Return", "Decide later", "Discard"]:
                with self.subTest(answer), self.start(cwd, state) as app:
                    buttons = self.asked(app, "doc.txt")
                    if answer in buttons:
                        app.click(*buttons[answer].center())
                    else:
                        app.key(answer)
                    self.closes_at_once(app)
                    self.assertEqual(app.stderr(), b"")
                self.assertEqual(copies(state), [] if answer == "Discard" else kept)
            self.assertEqual(recovery_files(state), [])
            with self.start(cwd, state) as app:
                app.park_pointer(settle=True)  # frames in which a question would show
                self.closes_at_once(app)  # asked nothing
            self.assertEqual(cwd.read("doc.txt"), DRAFT)

    def test_a_copy_is_offered_once_its_editor_has_gone_and_to_one_editor(self):
        with editor_process.StateFolder(window_test.BINARY) as state, \
                window_test.WorkDir(with_res=True) as cwd, xserver.Xvfb() as other_x:
            cwd.write("doc.txt", DRAFT)
            with self.start(cwd, state) as first:
                self.edit(first, "doc.txt", "!")
                wait_until("the recovery copy", lambda: len(copies(state)) == 1)
                # Another editor meanwhile offers nothing: the first one runs.
                with self.start(cwd, state, other_x) as second:
                    second.park_pointer(settle=True)
                    self.closes_at_once(second)
                first.proc.kill()
                first.wait_exit()

            # Two editors started at once: one of them asks.
            with self.start(cwd, state) as one, self.start(cwd, state, other_x) as two:
                def asking():
                    dimmed = [widgets.corner(widgets.picture(app)) != widgets.CLEAR
                              for app in (one, two)]
                    return dimmed if any(dimmed) else None
                dimmed = wait_until("a question", asking)
                self.assertEqual(sorted(dimmed), [False, True])
                asker, other = (one, two) if dimmed[0] else (two, one)
                buttons = self.asked(asker, "doc.txt")
                other.park_pointer(settle=True)
                self.closes_at_once(other)
                asker.click(*buttons["Decide later"].center())
                self.closes_at_once(asker)
            self.assertEqual(len(copies(state)), 1)

    def test_a_copy_that_cannot_be_kept_is_said_once(self):
        with editor_process.StateFolder(window_test.BINARY) as state, \
                window_test.WorkDir(with_res=True) as cwd:
            # A file where the editor's folder would be.
            os.makedirs(state.path, exist_ok=True)
            with open(os.path.join(state.path, "VelkorGameEngine"), "wb") as f:
                f.write(b"not a folder\n")
            cwd.write("doc.txt", DRAFT)
            with self.start(cwd, state) as app:
                found = self.edit(app, "doc.txt", "!")
                start = b"Recovery copy not kept: "
                wait_until("the failure on stderr", lambda: app.stderr().endswith(b"\n"))
                said = app.stderr()
                self.assertTrue(said.startswith(start), said)
                if not window_test.is_windows():
                    self.assertEqual(said, start + b"Not a directory\n")
                # Written in the frame that shows it, before that frame reaches the screen.
                def outcome_cells():
                    return widgets.text_cells(widgets.wait_no_modal(app), found.outcome_line)
                try:
                    wait_until("the failure in the outcome line",
                               lambda: outcome_cells() == len(said) - 1)
                except HarnessError:
                    self.assertEqual(outcome_cells(), len(said) - 1)
                # Editing goes on, and a later copy that fails is not said again.
                app.ctrl("s")
                window_test.wait_saved(app, found, cwd, "doc.txt", DRAFT + b"!")
                app.type_text("?")
                app.proc.send_signal(signal.SIGINT)
                self.assertEqual(app.wait_exit(), 0)
                self.assertEqual(app.stderr(), said)
            self.assertEqual(cwd.read("doc.txt"), DRAFT + b"!")

    def test_the_failures_line_goes_once_a_copy_is_written(self):
        with editor_process.StateFolder(window_test.BINARY) as state, \
                window_test.WorkDir(with_res=True) as cwd:
            blocker = os.path.join(state.path, "VelkorGameEngine")
            os.makedirs(state.path, exist_ok=True)
            with open(blocker, "wb") as f:
                f.write(b"not a folder\n")
            cwd.write("doc.txt", DRAFT)
            with self.start(cwd, state) as app:
                found = self.edit(app, "doc.txt", "!")

                def outcome_cells():
                    return widgets.text_cells(widgets.wait_no_modal(app), found.outcome_line)
                wait_until("the failure on stderr", lambda: app.stderr().endswith(b"\n"))
                wait_until("the failure in the outcome line",
                           lambda: outcome_cells() == len(app.stderr()) - 1)
                os.remove(blocker)
                app.type_text("?")
                expected = [(document_path(cwd, "doc.txt"), DRAFT + b"!?")]
                wait_until("the copy kept", lambda: copies(state) == expected)
                wait_until("the failure's line gone", lambda: outcome_cells() == 0)
                app.proc.kill()
                app.wait_exit()
            self.assertEqual(cwd.read("doc.txt"), DRAFT)

    def test_every_copy_is_offered_whatever_their_number(self):
        if window_test.is_windows():
            self.skipTest("a limit of open files is a POSIX process's")
        count = 1100
        with editor_process.StateFolder(window_test.BINARY) as state, \
                window_test.WorkDir(with_res=True) as cwd:
            folder = state.recovery()
            os.makedirs(folder, mode=0o700)
            now = int(time.time())
            # Copy i taken i seconds after the first, each with its free lock.
            for i in range(count):
                data = b"text %d\n" % i
                path = document_path(cwd, "doc%d.txt" % i)
                with open(os.path.join(folder, "%016x.copy" % i), "wb") as f:
                    f.write(encode(path, data, now - count + i))
                open(os.path.join(folder, "%016x.lock" % i), "wb").close()
            soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
            resource.setrlimit(resource.RLIMIT_NOFILE, (min(1024, hard), hard))
            try:
                app = self.start(cwd, state)
            finally:
                resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))
            with app:
                image, modal = widgets.wait_modal(app)
                rows = widgets.text_rows(image, modal.message_line)
                self.assertEqual(widgets.text_cells(image, rows[0]), len(offer("doc1099.txt")))
                self.assertEqual(widgets.text_cells(image, rows[2]),
                                 len(copy_line(1, count, b"text 1099\n")))
                self.assertEqual([widgets.text_cells(image, b) for b in modal.buttons],
                                 [len(a) for a in MANY_ANSWERS])
                self.assertEqual(modal.marked, [3])
                app.click(*modal.buttons[2].center())

                # This copy is asked still, now the only one.
                def three_answers():
                    image, modal = widgets.wait_modal(app)
                    return (image, modal) if len(modal.buttons) == 3 else None
                image, modal = wait_until("the older copies discarded", three_answers)
                rows = widgets.text_rows(image, modal.message_line)
                self.assertEqual(widgets.text_cells(image, rows[2]),
                                 len(copy_line(1, 1, b"text 1099\n")))
                self.assertEqual(modal.marked, [2])
                app.key("Escape")
                self.closes_at_once(app)
                self.assertEqual(app.stderr(), b"")
            self.assertEqual(recovery_files(state), ["%016x.copy" % 1099, "%016x.lock" % 1099])

    def test_stop_signals_keep_the_work_and_end_as_a_close(self):
        cases = [(signal.SIGINT, "!"), (signal.SIGINT, None)]
        # Wine gives a Windows program SIGINT alone, as the console's Ctrl+C.
        if not window_test.is_windows():
            cases += [(signal.SIGTERM, "!"), (signal.SIGHUP, "!"), (signal.SIGTERM, None)]
        for sig, typed in cases:
            with self.subTest("%s%s" % (sig.name, "" if typed else ", nothing unsaved")), \
                    editor_process.StateFolder(window_test.BINARY) as state, \
                    window_test.WorkDir(with_res=True) as cwd:
                cwd.write("doc.txt", DRAFT)
                with self.start(cwd, state) as app:
                    if typed:
                        self.edit(app, "doc.txt", typed)
                    os.remove(cwd.file("imgui.ini"))  # read at the start; written at the end
                    app.proc.send_signal(sig)  # before a copy falls due
                    self.assertEqual(app.wait_exit(), 0)
                    self.assertEqual(app.stderr(), b"")
                self.assertEqual(cwd.listing(), ["doc.txt", "imgui.ini", "res"])
                self.assertEqual(cwd.read("doc.txt"), DRAFT)
                expected = [(document_path(cwd, "doc.txt"), DRAFT + b"!")] if typed else []
                self.assertEqual(copies(state), expected)

    def test_the_end_of_the_windows_session_keeps_the_work(self):
        if not window_test.is_windows():
            self.skipTest("a Windows program's logoff and shutdown; on Linux they come as SIGTERM "
                          "and SIGHUP")
        with editor_process.StateFolder(window_test.BINARY) as state, \
                window_test.WorkDir(with_res=True) as cwd:
            cwd.write("doc.txt", DRAFT)
            with self.start(cwd, state) as app:
                self.edit(app, "doc.txt", "!")
                os.remove(cwd.file("imgui.ini"))
                # A logoff as Wine makes it: WM_QUERYENDSESSION, WM_ENDSESSION, the end.
                env = editor_process.clean_env(self.x.display)
                env.update(WINEPREFIX=app.proc.wine_session, WINEDEBUG="-all")
                subprocess.run(["wineboot", "--end-session"], env=env, check=True,
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=DEADLINE)
                app.wait_exit()
                self.assertEqual(app.stderr(), b"")
            self.assertEqual(cwd.listing(), ["doc.txt", "imgui.ini", "res"])
            self.assertEqual(copies(state), [(document_path(cwd, "doc.txt"), DRAFT + b"!")])


if __name__ == "__main__":
    window_test.main()
