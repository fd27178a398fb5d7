#!/usr/bin/python3 -B
"""The editor native on Wayland, in a headless sway with no X server and no
DISPLAY: its window has the desktop entry's app id, and it loads, takes
typing, saves, and closes with its question; at an output scale of 2, from
the start or set while it runs, its text is drawn twice as tall in pixels and
a click lands on the widget drawn there."""

import os
import unittest

import wayland
import widgets
import window_test
from harness import wait_until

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


@unittest.skipIf(os.environ.get("VELKOR_GLFW_WAYLAND") != "1", "GLFW built for X11 alone")
@unittest.skipIf(wayland.available(), wayland.available())
class WaylandTest(unittest.TestCase):
    def test_loads_types_saves_and_closes_with_its_question(self):
        with wayland.Sway() as sway, \
                wayland.WaylandEditor(sway, window_test.BINARY, window_test.RES_DIR) as app:
            with open(os.path.join(app.cwd, "notes.txt"), "wb") as f:
                f.write(b"first line\n")
            sway.own(app.cwd)
            node = app.wait_window()
            self.assertEqual(node["app_id"], APP_ID)
            self.assertEqual(app.content()[2:], (1280, 720))
            _, found = settled_layout(app)

            app.click(*found.path_field.center())
            sway.type_text("notes.txt")
            app.click(*found.load.center())
            field = found.text_field
            wait_until("the loaded text", lambda: widgets.text_rows(
                widgets.picture(app), field) != [])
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
