"""The frame loop's rows of the benchmark table: the CPU time of an editor at
rest, shown and minimised, the time from a key to the frame that shows it,
and the frames drawn and CPU time taken while a key is held; each against the
continuous loop, the same editor built with a loop that
never waits (bench/CMakeLists.txt's continuous_editor). Both run under the
window tests' own Xvfb and are driven through its input, as there."""

import os
import shutil
import statistics
import tempfile
import time

import widgets
import window_test
import xserver
from editor_window import EditorWindow

REST = 2.0
MEASURED = 5.0
# A held key repeats after Dear ImGui's delay; the measure begins after it.
REPEATING = 0.5
# Where the typed "x" has ink in the empty text field and the text cursor
# never stands, from the field's top left corner.
X_INK = (6, 8, 3, 6)


class Programs:
    """The editor and its continuous-loop yardstick from one build folder,
    started one at a time in fresh working directories on one Xvfb."""

    def __init__(self, build):
        self.editor = os.path.join(build, "VelkorGameEngine")
        self.continuous = os.path.join(build, "bench", "continuous_editor")
        self.resources = os.path.join(build, "res")
        self.x = xserver.Xvfb()

    def close(self):
        self.x.close()

    def start(self, program, scratch):
        """The program with its panels placed, once its window shows them:
        (window, working directory, its widgets)."""
        workdir = tempfile.mkdtemp(dir=scratch)
        shutil.copytree(self.resources, os.path.join(workdir, "res"))
        with open(os.path.join(workdir, "imgui.ini"), "wb") as ini:
            ini.write(window_test.PanelPlacement(settled=True).ini())
        app = EditorWindow(program, workdir, self.x)
        try:
            app.wait_window()
            _, found = widgets.picture_with_layout(app)
        except BaseException:
            app.close()
            raise
        return app, workdir, found

    def interleaved(self, runs):
        """(program, is the editor) for `runs` rounds, each side first in
        every other round."""
        for run in range(runs):
            pair = [(self.editor, True), (self.continuous, False)]
            yield from pair if run % 2 == 0 else reversed(pair)


def measure_idle(programs, runs, scratch):
    """Medians of the share of one CPU each side takes over MEASURED seconds
    after REST seconds without input: {(is the editor, minimised): share}."""
    shares = {}
    for program, is_editor in programs.interleaved(runs):
        app, workdir, _ = programs.start(program, scratch)
        try:
            for minimised in (False, True):
                if minimised:
                    app.minimise()
                time.sleep(REST)
                shares.setdefault((is_editor, minimised), []).append(app.cpu_share(MEASURED))
        finally:
            app.close()
            shutil.rmtree(workdir, ignore_errors=True)
    return {key: statistics.median(values) for key, values in shares.items()}


def shows_ink(app, box):
    image = app.xvfb.image(app.window, *box)
    return widgets.colour_mask(image, widgets.TEXT).getbbox() is not None


def key_to_frame(app, name, box, inked):
    """Seconds from the key `name` going down to the first frame to reach
    the harness after it that shows ink in `box` (`inked`) or none; the key
    goes up after."""
    frames = app.presents(deadline=10.0)
    app.key_down(name)
    pressed = time.monotonic()
    for presented in frames:
        if presented is not None and shows_ink(app, box) == inked:
            break
    app.key_up(name)
    return presented - pressed


def measure_latency(programs, runs, keys, scratch):
    """Each side's times from a key, pressed after a rest, to the frame that
    shows it: "x" typed into the empty text field, then BackSpace, `keys`
    times each a run. {is the editor: [seconds]}"""
    latencies = {True: [], False: []}
    for program, is_editor in programs.interleaved(runs):
        app, workdir, found = programs.start(program, scratch)
        try:
            field = found.text_field
            app.click(*field.center())
            box = (field.x + X_INK[0], field.y + X_INK[1], X_INK[2], X_INK[3])
            for _ in range(keys):
                for name, inked in (("x", True), ("BackSpace", False)):
                    time.sleep(0.5)
                    latencies[is_editor].append(key_to_frame(app, name, box, inked))
        finally:
            app.close()
            shutil.rmtree(workdir, ignore_errors=True)
    return latencies


def measure_held_key(programs, runs, scratch):
    """Each side's frames a second and share of one CPU over MEASURED seconds
    with "x" held down in the text field: {is the editor: [(frames a second,
    share)]}."""
    held = {True: [], False: []}
    for program, is_editor in programs.interleaved(runs):
        app, workdir, found = programs.start(program, scratch)
        try:
            app.click(*found.text_field.center())
            time.sleep(REST)
            frames = app.presents(deadline=REPEATING + MEASURED + 10.0)
            app.key_down("x")
            app.count_frames(frames, REPEATING)
            before, started = app.cpu_time(), time.monotonic()
            count = app.count_frames(frames, MEASURED)
            elapsed = time.monotonic() - started
            held[is_editor].append((count / elapsed, (app.cpu_time() - before) / elapsed))
            app.key_up("x")
        finally:
            app.close()
            shutil.rmtree(workdir, ignore_errors=True)
    return held
