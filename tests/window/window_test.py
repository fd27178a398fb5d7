"""What the real-window test scripts share: their command line, working
directories, the panels placed through imgui.ini, and the project stub.

Every test script is run as  python3 -B test_x.py BINARY RES_DIR [unittest arguments].
"""

import contextlib
import os
import shutil
import sys
import tempfile
import unittest

import editor_process
import widgets
import xserver
from editor_window import EditorWindow
from harness import DEADLINE, HarnessError, wait_until

BINARY = None
RES_DIR = None

# What Save Project writes, and its line.
STUB = b'{ "project": "VelkorGame" }'
SAVED = b"Project saved to project.json\n"
NO_PATH = b"Error: No file path specified!\n"


def main():
    global BINARY, RES_DIR
    if len(sys.argv) < 3:
        sys.exit("usage: %s BINARY RES_DIR [unittest arguments]" % sys.argv[0])
    BINARY = os.path.abspath(sys.argv[1])
    RES_DIR = os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)


def is_windows():
    return editor_process.is_windows(BINARY)


# Whether the editor was built with AddressSanitizer (tests/CMakeLists.txt says), and why
# a case that bounds its peak memory does not run then.
ADDRESS_SANITIZER = os.environ.get("VELKOR_ADDRESS_SANITIZER") == "1"
ASAN_PEAK_SKIP = ("AddressSanitizer holds freed memory back (its quarantine, 256 MiB by default) "
                  "and maps shadow memory for what the process touches, both in its peak beyond "
                  "what a load counts")


class SharedXvfb(unittest.TestCase):
    """Test cases whose programs all run on one Xvfb, self.x."""

    @classmethod
    def setUpClass(cls):
        cls.x = xserver.Xvfb()

    @classmethod
    def tearDownClass(cls):
        cls.x.close()


class WorkDir:
    """A fresh temporary working directory, removed afterwards."""

    def __init__(self, with_res=False):
        self._tmp = tempfile.TemporaryDirectory(prefix="velkor-cwd-")
        self.path = self._tmp.name
        if with_res:
            shutil.copytree(RES_DIR, self.file("res"))

    def file(self, name):
        return os.path.join(self.path, name)

    def write(self, name, data):
        path = self.file(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def read(self, name):
        with open(self.file(name), "rb") as f:
            return f.read()

    # Dear ImGui reads and writes imgui.ini as text: CRLF lines on Windows.
    def read_text(self, name):
        return editor_process.text_lines(self.read(name), is_windows())

    def write_text(self, name, data):
        if is_windows():
            data = data.replace(b"\n", b"\r\n")
        return self.write(name, data)

    def listing(self):
        return sorted(os.listdir(self.path))

    def cleanup(self):
        self._tmp.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.cleanup()


def load_path(app, found, name):
    """Types `name` into the Code Editor's empty path field, clicks Load and
    waits for the load to end."""
    app.click(*found.path_field.center())
    app.type_text(name)
    app.click(*found.load.center())
    wait_no_file_work(app, found)


def set_path(app, found, path):
    """Replaces whatever the path field holds with `path`."""
    app.click(*found.path_field.center())
    app.ctrl("a")
    app.key("Delete")
    app.type_text(path)


def cancel_button(app, found):
    """While a load or a save that goes on across frames runs, the Cancel
    under Save, the panel's one button that takes a click then (Save and Load
    wait); None otherwise."""
    shown = widgets.find_in(widgets.picture(app), found.editor, widgets.BUTTON, widgets.FONT)
    if len(shown) == 1 and shown[0].x == found.save.x and shown[0].y >= found.load.bottom:
        return shown[0]
    return None


def wait_no_file_work(app, found):
    """Waits until no load or save runs: a slow machine may take more than a
    frame for a small one."""
    wait_until("the load or save to end", lambda: cancel_button(app, found) is None)


def load_and_type(app, found, name, typed):
    """Loads `name` through the Code Editor's widgets that `found` shows and
    types `typed` at its end."""
    load_path(app, found, name)
    # A click below the loaded lines puts the cursor at the end.
    field = found.text_field
    app.click(field.x + 40, field.y + field.h - 10)
    app.type_text(typed)


def load_type_save(app, found, workdir, name, typed):
    """Loads `name` through the Code Editor's widgets that `found` shows,
    types `typed` at its end and saves; waits until the file holds what it
    held with `typed` after it. Gives those bytes."""
    edited = workdir.read(name) + typed.encode()
    load_and_type(app, found, name, typed)
    app.click(*found.save.center())
    wait_saved(app, found, workdir, name, edited)
    return edited


def wait_saved(app, found, workdir, name, expected, deadline=DEADLINE):
    """Waits until the Code Editor's save has made the file hold exactly
    `expected` and has ended: it may go on past the rename (the folder's
    sync), and on a slow machine across frames."""
    wait_file(workdir, name, expected, deadline)
    wait_no_file_work(app, found)


def wait_file(workdir, name, expected, deadline=DEADLINE):
    """Waits until the file holds exactly `expected`; fails with what it holds."""
    def read():
        try:
            return workdir.read(name)
        except FileNotFoundError:
            return None
    try:
        wait_until("%s to hold %r" % (name, expected), lambda: read() == expected, deadline)
    except HarnessError:
        raise AssertionError("%s holds %r, expected %r" % (name, read(), expected)) from None


# Steps of an edit in the text field, each done to the running editor.
def key(name):
    return lambda app: app.key(name)


def ctrl(name, times=1):
    def press(app):
        for _ in range(times):
            app.ctrl(name)
    return press


def typed(text):
    return lambda app: app.type_text(text)


@contextlib.contextmanager
def edited_document(cwd, xvfb, placement, original, clipboard, steps, **app_args):
    """The editor started in `cwd` on doc.txt, which holds `original`: the
    document loaded, the clipboard set to `clipboard` (None: left alone) and
    `steps` done in the text field; gives the editor's window and its
    widgets."""
    cwd.write("doc.txt", original)
    with placed_editor(cwd, xvfb, placement, **app_args) as (app, found):
        load_path(app, found, "doc.txt")
        if clipboard is not None:
            xvfb.set_clipboard(clipboard)
        app.click(*found.text_field.center())
        for step in steps:
            step(app)
        yield app, found


def closes_quietly(test, app):
    """A close request ends the editor at once, with status 0 and nothing on
    its console: it holds no unsaved changes."""
    app.send_close_request()
    test.assertEqual(app.wait_exit(), 0)
    test.assertEqual(app.stdout(), b"")
    test.assertEqual(app.stderr(), b"")


def wait_file_holds(workdir, name, text, deadline=DEADLINE):
    """Waits until the text file (CRLF lines on Windows) holds `text`."""
    def read():
        try:
            return workdir.read_text(name).decode()
        except FileNotFoundError:
            return ""
    try:
        wait_until("%s to hold %r" % (name, text), lambda: text in read(), deadline)
    except HarnessError:
        raise AssertionError("%s holds %r, without %r" % (name, read(), text)) from None


class PanelPlacement:
    """Where imgui.ini puts both panels. `settled` adds the window Dear ImGui
    makes of its own, as the file holds it after a run of the editor: then
    nothing in the layout is new at start, and no save follows."""

    def __init__(self, main_pos=(20, 20), main_size=(300, 120),
                 editor_pos=(340, 20), editor_size=(600, 320), settled=False):
        self.main = widgets.Rect(*main_pos, *main_size)
        self.editor = widgets.Rect(*editor_pos, *editor_size)
        self.settled = settled

    def ini(self):
        def section(name, r):
            return "[Window][%s]\nPos=%d,%d\nSize=%d,%d\nCollapsed=0\n\n" % (name, r.x, r.y, r.w, r.h)
        text = section("VelkorGameEngine", self.main) + section("Code Editor", self.editor)
        if self.settled:
            text += section("Debug##Default", widgets.Rect(60, 60, 400, 400))
        return text.encode()


@contextlib.contextmanager
def placed_editor(cwd, xvfb, placement, **app_args):
    """The editor started in `cwd` with its panels placed through imgui.ini,
    once its window shows them there: the editor's window and its widgets
    as found in its picture."""
    cwd.write_text("imgui.ini", placement.ini())
    with EditorWindow(BINARY, cwd.path, xvfb, **app_args) as app:
        app.wait_window()
        _, found = widgets.picture_with_layout(app)
        if (found.main, found.editor) != (placement.main, placement.editor):
            raise AssertionError("the panels are at %r and %r, imgui.ini put them at %r and %r"
                                 % (found.main, found.editor, placement.main, placement.editor))
        yield app, found
