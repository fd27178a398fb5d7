#!/usr/bin/python3 -B
"""Input that goes on (a key held down) draws no more frames than the display
shows: one a refresh, which under Xvfb, whose monitor reports no refresh rate,
is 60 a second; and so costs no more CPU time than that many frames do."""

import time

import window_test
from harness import DEADLINE

PLACEMENT = window_test.PanelPlacement(settled=True)
REFRESH = 60
HELD = 3.0
# Dear ImGui repeats a held key after this long; the measure begins after it.
REPEATING = 0.5
# Of REFRESH frames a second at the cost one frame has after a pointer motion: what the held key
# may take at most.
CPU_BAR = 1.5


def frame_cost(app, moves=20):
    """The CPU time of one frame: over the frames that `moves` pointer
    motions in the window's empty corner, each after a rest, make the editor
    draw."""
    width, height = app.size()
    frames = app.presents(deadline=moves + DEADLINE)
    before = app.cpu_time()
    count = 0
    for move in range(moves):
        app.move(width - 1 - 20 * (move % 2 + 1), height - 1, frames=0)
        count += app.count_frames(frames, 0.25)
    return (app.cpu_time() - before) / count


class FrameRateTest(window_test.SharedXvfb):
    def test_held_key_draws_a_frame_each_refresh(self):
        with window_test.WorkDir(with_res=True) as cwd, \
                window_test.placed_editor(cwd, self.x, PLACEMENT) as (app, found):
            app.click(*found.text_field.center())
            cost = frame_cost(app)

            frames = app.presents(deadline=REPEATING + HELD + DEADLINE)
            app.key_down("x")
            app.count_frames(frames, REPEATING)
            before, started = app.cpu_time(), time.monotonic()
            count = app.count_frames(frames, HELD)
            share = (app.cpu_time() - before) / (time.monotonic() - started)
            app.key_up("x")

            print("%d frames in %.1f s with a key held, %.1f %% of one CPU; a frame costs "
                  "%.2f ms" % (count, HELD, share * 100, cost * 1000))
            self.assertLessEqual(count, REFRESH * HELD * 1.1)
            # It keeps drawing while the key is held: the key repeats.
            self.assertGreaterEqual(count, HELD * 10)
            self.assertLessEqual(share, CPU_BAR * REFRESH * cost)


if __name__ == "__main__":
    window_test.main()
