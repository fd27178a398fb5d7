#!/usr/bin/python3 -B
"""Frames that draw only what changed: each step's picture, built of frames
drawn and shown in part, is the picture a frame drawn whole gives; and a
typed character puts only its own neighbourhood on the screen."""

import time

from PIL import ImageChops
from Xlib.display import Display
from Xlib.ext import damage

import widgets
import window_test

PLACEMENT = window_test.PanelPlacement(settled=True)
DOCUMENT = b"".join(b"line %02d of a document long enough to scroll\n" % n for n in range(60))
# Longer than the cursor blinks after the last input, so that it rests, shown.
CURSOR_REST = 10.0 + 1.2 + 1.0


def damaged_box(app, act):
    """The bounding box (x, y, w, h) of the window's pixels that the X
    server saw drawn while `act` ran and the frames it called for were shown,
    but for the single pixel a frame that changes nothing puts again; through
    a connection of its own, which hears every rectangle drawn."""
    dpy = Display(app.xvfb.display)
    try:
        dpy.damage_query_version()
        first_event = dpy.query_extension("DAMAGE").first_event + damage.DamageNotifyCode
        window = dpy.create_resource_object("window", app.window.id)
        report = window.damage_create(damage.DamageReportRawRectangles)
        # A new report starts with the whole window.
        dpy.sync()
        while dpy.pending_events():
            dpy.next_event()
        act()
        app.wait_frames(2)
        dpy.sync()
        left = top = 1 << 30
        right = bottom = -1
        while dpy.pending_events():
            event = dpy.next_event()
            if event.type == first_event and event.area.width * event.area.height > 1:
                a = event.area
                left, top = min(left, a.x), min(top, a.y)
                right, bottom = max(right, a.x + a.width), max(bottom, a.y + a.height)
        dpy.damage_destroy(report)
        return (left, top, right - left, bottom - top) if right >= 0 else None
    finally:
        dpy.close()


class RedrawTest(window_test.SharedXvfb):
    def assert_as_drawn_whole(self, app, step):
        """The window's picture now is the one a frame drawn whole shows: the
        window unmapped and mapped again loses its pixels, and the editor
        draws the next frame whole."""
        shown = app.image()
        app.minimise()
        app.restore()
        whole = app.image()
        self.assertEqual(shown.size, whole.size, step)
        self.assertIsNone(ImageChops.difference(shown, whole).getbbox(), step)

    def test_frames_drawn_in_part_match_frames_drawn_whole(self):
        with window_test.WorkDir(with_res=True) as cwd, \
                window_test.placed_editor(cwd, self.x, PLACEMENT) as (app, found):
            cwd.write("doc.txt", DOCUMENT)
            window_test.load_path(app, found, "doc.txt")
            field = found.text_field
            app.move(field.x + 200, field.y + 100)
            for _ in range(3):
                app.click(field.x + 200, field.y + 100, button=5)
            app.park_pointer(settle=True)
            self.assert_as_drawn_whole(app, "scrolled")

            # Typed into the middle of a line: the rest of that line moves. The
            # first edit shows "Unsaved changes", and a character the document
            # lacks may make Dear ImGui add its glyph to the font texture: such
            # frames are drawn whole; the next character is not.
            app.click(field.x + 60, field.y + 30)
            app.type_text("x")
            box = damaged_box(app, lambda: app.type_text("e"))
            self.assertIsNotNone(box)
            # Under Wine, whose GL tells nothing of its back buffer, every frame is drawn whole.
            if not window_test.is_windows():
                self.assertLessEqual(box[3], 2 * widgets.FONT,
                                     "a character shows its line alone: %r" % (box,))
                self.assertLessEqual(box[2], field.w, box)
            app.type_text("yz")
            time.sleep(CURSOR_REST)
            self.assert_as_drawn_whole(app, "typed, and the cursor blinked until it rested")

            # A question over the changes dims everything.
            app.click(*found.load.center())
            widgets.wait_modal(app)
            app.park_pointer(settle=True)
            self.assert_as_drawn_whole(app, "asked")
            app.key("Escape")
            widgets.wait_no_modal(app)
            app.park_pointer(settle=True)
            self.assert_as_drawn_whole(app, "answered")

            app.send_close_request()
            _, modal = widgets.wait_modal(app)
            close_without_saving = sorted(modal.buttons, key=lambda b: b.x)[1]
            app.click(*close_without_saving.center(), ends_program=True)
            self.assertEqual(app.wait_exit(), 0)


if __name__ == "__main__":
    window_test.main()
