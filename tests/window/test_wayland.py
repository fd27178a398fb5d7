#!/usr/bin/python3 -B
"""The editor native on Wayland, in a headless sway with no X server and no
DISPLAY: its window has the desktop entry's app id, and it loads, takes
typing, saves, and closes with its question; at an output scale of 2, from
the start or set while it runs, its text is drawn twice as tall in pixels and
a click lands on the widget drawn there; a paste from a Wayland program
arrives whole, and one from a program that never answers gives up with the
notice while the editor goes on answering; a selection in the field is the
primary selection, and a middle click pastes the primary selection."""

import contextlib
import os
import shutil
import signal
import subprocess
import time
import unittest

import wayland
import widgets
import window_test
from harness import DEADLINE, wait_until

APP_ID = os.environ.get("VELKOR_APP_ID", "")
# Whether Dear ImGui makes its glyphs at the size drawn (1.92). A fixed atlas (1.91.7) is drawn
# stretched by the framebuffer's scale of 2: twice as large, its edges blurred, not pixel-sharp.
DYNAMIC_ATLAS = os.environ.get("VELKOR_DYNAMIC_ATLAS", "1") == "1"


def stretched_text_rows(image, rect):
    """text_rows for text drawn stretched: the ink is every pixel brighter
    than the panels, not the text's exact colour alone."""
    bright = image.crop(rect.box()).convert("L").point(lambda v: 255 if v > 100 else 0)
    white = bright.convert("RGB")
    return widgets.text_rows(white, widgets.Rect(0, 0, rect.w, rect.h))
NO_ANSWER = "Paste failed: the program holding the clipboard did not answer"


@contextlib.contextmanager
def clipboard_owner(sway, data, primary=False):
    """wl-copy holding the clipboard (or the primary selection) with `data`
    until the block ends, once the compositor has it."""
    proc = sway.popen(["wl-copy", "--foreground"] + (["--primary"] if primary else []),
                      stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL)
    try:
        proc.stdin.write(data)
        proc.stdin.close()
        wait_until("wl-copy's selection", lambda: pasted(sway, primary) == data)
        yield proc
    finally:
        proc.kill()
        proc.wait()


def pasted(sway, primary=False):
    """The clipboard's (or the primary selection's) text as wl-paste gets
    it."""
    proc = sway.popen(["wl-paste", "--no-newline"] + (["--primary"] if primary else []),
                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        return proc.communicate(timeout=DEADLINE)[0]
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        raise


def welcome_line(image, found):
    main = found.main
    rows = widgets.text_rows(image, widgets.Rect(main.x + 1, found.main_title.bottom, main.w - 2,
                                                 found.save_project.y - found.main_title.bottom))
    if len(rows) != 1:
        raise AssertionError("expected the welcome line alone, found %r" % rows)
    return rows[0]


def settled_layout(app):
    """The window's picture and the panels in it, once both are drawn."""
    def found():
        try:
            return widgets.picture_with_layout(app)
        except AssertionError:
            return None
    return wait_until("both panels drawn", found)


def loaded_notes(sway, app):
    """The editor's toplevel and layout once it has loaded notes.txt
    ("first line"), typed into File Path."""
    with open(os.path.join(app.cwd, "notes.txt"), "wb") as f:
        f.write(b"first line\n")
    sway.own(app.cwd)
    node = app.wait_window()
    _, found = settled_layout(app)
    app.click(*found.path_field.center())
    sway.type_text("notes.txt")
    app.click(*found.load.center())
    wait_until("the loaded text", lambda: widgets.text_rows(
        widgets.picture(app), found.text_field) != [])
    return node, found


@unittest.skipIf(os.environ.get("VELKOR_GLFW_WAYLAND") != "1", "GLFW built for X11 alone")
@unittest.skipIf(wayland.available(), wayland.available())
class WaylandTest(unittest.TestCase):
    def test_loads_types_saves_and_closes_with_its_question(self):
        with wayland.Sway() as sway, \
                wayland.WaylandEditor(sway, window_test.BINARY, window_test.RES_DIR) as app:
            node, found = loaded_notes(sway, app)
            self.assertEqual(node["app_id"], APP_ID)
            self.assertEqual(app.content()[2:], (1280, 720))
            field = found.text_field
            # The text cursor at the start of the first line.
            app.click(field.x + 2, field.y + 4)
            sway.type_text("Hi ")
            app.click(*found.save.center())
            wait_until("the saved file", lambda: app.read("notes.txt") == b"Hi first line\n")

            app.click(field.x + 2, field.y + 4)
            sway.type_text("x")
            app.request_close()
            _, modal = widgets.wait_modal(app)
            self.assertEqual(len(modal.buttons), 3)
            save = min(modal.buttons, key=lambda b: b.x)
            app.click(*save.center())
            self.assertEqual(app.wait_exit(), 0)
            self.assertEqual(app.read("notes.txt"), b"xHi first line\n")
            self.assertEqual(app.stderr(), b"")

    @unittest.skipUnless(shutil.which("wl-copy"), "no wl-copy")
    def test_a_paste_from_a_wayland_program(self):
        # Near all the editable field holds (16383 bytes), every byte a character it keeps.
        text = b"".join(b"line %05d of the pasted text\n" % i for i in range(500))
        with wayland.Sway() as sway, \
                wayland.WaylandEditor(sway, window_test.BINARY, window_test.RES_DIR) as app:
            _, found = loaded_notes(sway, app)
            field = found.text_field

            # An owner that never answers: stopped, as in a debugger.
            with clipboard_owner(sway, b"never") as owner:
                owner.send_signal(signal.SIGSTOP)
                app.click(field.x + 2, field.y + 4)
                sway.type_text("a")
                sway.ctrl("v")
                # Ctrl+S while the paste waits, then the notice once it has given up.
                sway.ctrl("s")
                wait_until("the saved file", lambda: app.read("notes.txt") == b"afirst line\n")
                wait_until("the notice", lambda: status_cells(app, found) == [len(NO_ANSWER)])
                owner.send_signal(signal.SIGCONT)

            with clipboard_owner(sway, text):
                app.click(field.x + 2, field.y + 4)
                sway.ctrl("v")

                def saved():
                    # Saved again until the paste has come in.
                    sway.ctrl("s")
                    return app.read("notes.txt") == text + b"afirst line\n"
                wait_until("the pasted text saved", saved)

            # A stop signal while a paste waits: the editor ends as a close does.
            with clipboard_owner(sway, b"never") as owner:
                owner.send_signal(signal.SIGSTOP)
                sway.ctrl("v")
                app.proc.send_signal(signal.SIGTERM)
                self.assertEqual(app.wait_exit(), 0)
                owner.send_signal(signal.SIGCONT)
            self.assertEqual(app.stderr(), b"")

    @unittest.skipUnless(shutil.which("wl-copy"), "no wl-copy")
    def test_the_selection_is_the_primary_selection(self):
        with wayland.Sway() as sway, \
                wayland.WaylandEditor(sway, window_test.BINARY, window_test.RES_DIR) as app:
            _, found = loaded_notes(sway, app)
            field = found.text_field
            # By the keyboard: Shift and the arrows.
            app.click(field.x + 2, field.y + 4)
            for _ in range(5):
                sway.shift("Right")
            wait_until("the keyboard's selection", lambda: pasted(sway, True) == b"first")
            # By the mouse, from the line's start to beyond its end.
            row = widgets.text_rows(widgets.picture(app), field)[0]
            middle = row.y + row.h // 2
            app.drag((row.x + 1, middle), (row.x + row.w + 40, middle))
            wait_until("the mouse's selection", lambda: pasted(sway, True) == b"first line")
            # Another program's selection, then the editor's again: the latest input's.
            with clipboard_owner(sway, b"theirs", primary=True):
                pass
            app.click(field.x + 2, field.y + 4)
            sway.shift("End")
            wait_until("the selection taken back", lambda: pasted(sway, True) == b"first line")
            # Its own selection pasted by a middle click: through its own pipe, as another's.
            app.click(row.x + row.w + 40, middle + row.h, middle=True)

            def saved():
                sway.ctrl("s")
                return app.read("notes.txt") == b"first line\nfirst line"
            wait_until("its own selection pasted and saved", saved)
            # Asked for once the editor rests, its text cursor still and no frame drawn: the
            # answer comes all the same.
            app.park_pointer()
            time.sleep(11)
            self.assertEqual(pasted(sway, True), b"first line")
            app.request_close()
            self.assertEqual(app.wait_exit(), 0)
            self.assertEqual(app.stderr(), b"")

    @unittest.skipUnless(shutil.which("wl-copy"), "no wl-copy")
    def test_a_middle_click_pastes_the_primary_selection_where_it_points(self):
        with wayland.Sway() as sway, \
                wayland.WaylandEditor(sway, window_test.BINARY, window_test.RES_DIR) as app:
            _, found = loaded_notes(sway, app)
            field = found.text_field
            row = widgets.text_rows(widgets.picture(app), field)[0]
            with clipboard_owner(sway, b"XY ", primary=True):
                # At the line's start, the text cursor left at its end.
                app.click(row.x + row.w + 40, row.y + row.h // 2)
                app.click(row.x + 1, row.y + row.h // 2, middle=True)

                def saved():
                    sway.ctrl("s")
                    return app.read("notes.txt") == b"XY first line\n"
                wait_until("the pasted text saved", saved)

            # An owner that never answers: the notice, while the editor goes on answering.
            with clipboard_owner(sway, b"never", primary=True) as owner:
                owner.send_signal(signal.SIGSTOP)
                sway.key("End")
                sway.type_text("!")
                app.click(row.x + 1, row.y + row.h // 2, middle=True)
                sway.ctrl("s")
                wait_until("the saved file", lambda: app.read("notes.txt") == b"XY first line!\n")
                wait_until("the notice", lambda: status_cells(app, found) == [len(NO_ANSWER)])
                # And a stop signal while another such paste waits: the editor ends as a close
                # does.
                app.click(row.x + 1, row.y + row.h // 2, middle=True)
                app.proc.send_signal(signal.SIGTERM)
                self.assertEqual(app.wait_exit(), 0)
                owner.send_signal(signal.SIGCONT)
            self.assertEqual(app.read("notes.txt"), b"XY first line!\n")
            self.assertEqual(app.stderr(), b"")

    def test_text_twice_as_tall_at_output_scale_two(self):
        # Room for the window at either scale.
        resolution = (3200, 1800)
        with wayland.Sway(resolution) as sway, \
                wayland.WaylandEditor(sway, window_test.BINARY, window_test.RES_DIR) as app:
            app.wait_window()
            image, found = settled_layout(app)
            line = welcome_line(image, found)
            # The output's scale changed under the running editor: it follows.
            sway.set_scale(2)
            app.move_to_corner()
            self.check_twice(app, found, line)
        # Started at that scale.
        with wayland.Sway(resolution, scale=2) as sway, \
                wayland.WaylandEditor(sway, window_test.BINARY, window_test.RES_DIR) as app:
            app.wait_window()
            self.check_twice(app, found, line)

    def check_twice(self, app, found, line):
        """The layout `found` at a scale of 1 drawn at twice the size: the
        window twice as large in pixels, the welcome line's ink twice as tall
        and wide as `line`, and a click on Save Project drawn there saves the
        project."""
        # In the desktop's units the window is as large as at 1, in pixels twice as large.
        self.assertEqual(app.content()[2:], (1280, 720))
        image = wait_until("the panels drawn", lambda: settled_twice(app, found))
        self.assertEqual(image.size, (2560, 1440))
        main = twice(found.main)
        between = widgets.Rect(main.x + 2, twice(found.main_title).bottom, main.w - 4,
                               twice(found.save_project).y - twice(found.main_title).bottom)
        rows = (widgets.text_rows(image, between) if DYNAMIC_ATLAS
                else stretched_text_rows(image, between))
        self.assertEqual(len(rows), 1, rows)
        self.assertIn(rows[0].h - 2 * line.h, (-1, 0, 1), (line, rows[0]))
        self.assertIn(rows[0].w - 2 * line.w, (-2, -1, 0, 1, 2), (line, rows[0]))
        app.click(*twice(found.save_project).center(), scale=2)
        wait_until("the project saved", lambda: app.stdout() == window_test.SAVED)
        self.assertEqual(app.read("project.json"), window_test.STUB)


def status_cells(app, found):
    """The length in cells of each line of text below the buttons."""
    image = widgets.picture(app)
    return [widgets.text_cells(image, row) for row in widgets.text_rows(image, found.status_line)]


def twice(rect):
    return widgets.Rect(2 * rect.x, 2 * rect.y, 2 * rect.w, 2 * rect.h)


def settled_twice(app, found):
    """The window's picture once it shows the panels of `found` at twice
    their size: the buttons' colour where Save Project is."""
    image = widgets.picture(app)
    button = twice(found.save_project)
    inside = widgets.Rect(button.x + 2, button.y + 2, 4, button.h - 4)
    return image if widgets.find_in(image, inside, widgets.BUTTON, 2) else None


if __name__ == "__main__":
    window_test.main()
