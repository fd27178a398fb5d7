#!/usr/bin/python3 -B
"""Side by side with the editors users would pick instead: the editor and each
peer (mousepad, featherpad, geany, from the package archive) with the same
16 KB document on one Xvfb, one program at a time in alternating order over
several repetitions, each program with a home (caches, configuration) of its
own that it keeps from one repetition to the next, as a user's. Medians of:
the time from a key (XTEST) to the first change of the screen's pixels after
it, the share of one CPU at rest with the text field focused over 20 s, the
proportional set size (PSS), and the time from start to the window drawn as
it stays: the first start (cold caches) on a row of its own, and the later
starts. Bars are ratios to the best GUI peer of the run; the start's is read on
the later starts. Beside them, with no bar, the start and memory of two
programs built with the editor: a bare GLFW + Dear ImGui window and a window
only cleared with OpenGL, the least any program drawing with OpenGL on this
driver can take. A peer that is not installed is skipped with a line saying
so. Exits with status 1 when a bar is missed.

    bench/peers.py --build build [--repetitions 5] [--smaps]
"""

import argparse
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "window"))
import widgets  # noqa: E402
import window_test  # noqa: E402
import xserver  # noqa: E402
from editor_window import EditorWindow  # noqa: E402
from Xlib import X, XK  # noqa: E402
from Xlib.ext import damage, xtest  # noqa: E402

# The largest document the editor's text field holds whole (larger ones are shown read-only).
DOCUMENT_SIZE = 16383
PEERS = [("mousepad", "GTK"), ("featherpad", "Qt"), ("geany", "GTK")]
KEYS = 10
KEY_REST = 0.5
IDLE_SECONDS = 20.0
# The start is over when the window's pixels match its settled picture but for a caret.
SETTLE = 3.0
CARET_PIXELS = 400
BARS = {"key": 1.0, "cpu": 1.0, "start": 1.0, "pss": 1.25}
# Measured and shown, with no bar.
INFO = ("start_first", "uss")
# Built with the editor (bench/MinimalWindow.cpp); their start and memory only, they have no field.
REFERENCES = [("GL + Dear ImGui", []), ("GL cleared", ["--clear-only"])]


def write_document(path):
    line = "The quick brown fox jumps over the lazy dog, line %04d.\n"
    text, number = "", 0
    while len(text) < DOCUMENT_SIZE:
        text += line % number
        number += 1
    with open(path, "w") as out:
        out.write(text[:DOCUMENT_SIZE - 1] + "\n")


def smaps_rollup(pid, field):
    with open("/proc/%d/smaps_rollup" % pid) as rollup:
        for line in rollup:
            if line.startswith(field):
                return int(line.split()[1]) * 1024
    raise RuntimeError("no %s in smaps_rollup" % field)


def cpu_seconds(pid):
    """The time all the process's threads have run so far: the scheduler's own
    count (finer than /proc/PID/stat's clock ticks, 0.05 % of 20 s each)."""
    ran = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as schedstat:
                ran += int(schedstat.read().split()[0])
        except FileNotFoundError:
            pass  # a thread that ended since the listing
    return ran / 1e9


def smaps_groups(pid):
    """PSS by what the mappings hold: {group: bytes}."""
    groups = {}
    name = ""
    with open("/proc/%d/smaps" % pid) as smaps:
        for line in smaps:
            first = line.split(None, 1)[0]
            if "-" in first and not first.endswith(":"):
                parts = line.split(None, 5)
                name = parts[5].strip() if len(parts) > 5 else ""
            elif first == "Pss:":
                groups[group_of(name)] = groups.get(group_of(name), 0) + int(line.split()[1]) * 1024
    return groups


def group_of(name):
    base = os.path.basename(name)
    for key, group in (("libLLVM", "LLVM (llvmpipe's compiler)"),
                       ("_dri.so", "Mesa driver (llvmpipe)"), ("libgallium", "Mesa driver (llvmpipe)"),
                       ("libGL", "GL dispatch (libGL/GLX/EGL)"), ("libEGL", "GL dispatch (libGL/GLX/EGL)"),
                       ("libglapi", "GL dispatch (libGL/GLX/EGL)"),
                       ("libQt", "Qt"), ("libgtk", "GTK/GDK"), ("libgdk", "GTK/GDK"),
                       ("libglib", "GLib/GIO/GObject"), ("libgio", "GLib/GIO/GObject"),
                       ("libgobject", "GLib/GIO/GObject"), ("libicu", "ICU"),
                       ("libstdc++", "C/C++ runtime"), ("libc.so", "C/C++ runtime"), ("libm.so", "C/C++ runtime")):
        if key in base:
            return group
    if name.startswith("/usr/share/fonts") or base.endswith((".ttf", ".ttc", ".otf")):
        return "font files"
    if base.endswith(".cache-8") or "fontconfig" in name:
        return "fontconfig cache"
    if name == "[heap]":
        return "heap (brk)"
    if name.startswith("[stack"):
        return "stacks"
    if name in ("", "[anon]") or name.startswith("[anon"):
        return "anonymous (malloc arenas, thread stacks, driver buffers)"
    if name.startswith("/dev/") or name.startswith("/memfd") or name.startswith("/SYSV"):
        return "shared memory / devices"
    if ".so" in base:
        return "other shared libraries"
    if name.startswith("["):
        return "kernel ([vdso], [vvar])"
    return "other files"


class Session:
    """The shared Xvfb and its harness connection, with DAMAGE on the root:
    every change of the screen's pixels, whichever window it is in."""

    def __init__(self):
        self.x = xserver.Xvfb()
        self.dpy = self.x.connect()
        self.root = self.x.root()
        self.damage = self.root.damage_create(damage.DamageReportNonEmpty)
        self.dpy.sync()

    def close(self):
        self.x.close()

    def drain(self):
        """Forgets the damage so far."""
        self.dpy.sync()
        while self.dpy.pending_events():
            self.dpy.next_event()
        self.dpy.damage_subtract(self.damage)
        self.dpy.sync()

    def next_damage(self, deadline):
        """The time of the next damage to the screen, or None by `deadline`."""
        while True:
            while self.dpy.pending_events():
                event = self.dpy.next_event()
                if event.type == self.x.damage_event:
                    self.dpy.damage_subtract(self.damage)
                    return time.monotonic()
            self.dpy.sync()
            if self.dpy.pending_events():
                continue
            now = time.monotonic()
            if now >= deadline:
                return None
            select.select([self.dpy], [], [], min(deadline - now, 0.05))

    def window(self):
        shown = self.x.viewable_top_windows()
        if not shown:
            return None
        return max(shown, key=lambda w: w.get_geometry().width * w.get_geometry().height)

    def picture(self, window):
        geometry = window.get_geometry()
        return self.x.image(window, 0, 0, geometry.width, geometry.height)

    def keycode(self, name):
        return self.dpy.keysym_to_keycode(XK.string_to_keysym(name))

    def key(self, name, down):
        xtest.fake_input(self.dpy, X.KeyPress if down else X.KeyRelease, self.keycode(name))
        self.dpy.sync()


def differing_pixels(first, second):
    if first.size != second.size:
        return first.size[0] * first.size[1]
    from PIL import ImageChops
    return sum(1 for pixel in ImageChops.difference(first, second).convert("L").getdata() if pixel)


def start_time(session, started, process):
    """Seconds from `started` to the screen's first change after which the
    largest window shows its settled picture but for a caret's pixels."""
    samples = []
    end = started + 15
    window = None
    last = None
    while time.monotonic() < end:
        when = session.next_damage(min(end, time.monotonic() + 0.05))
        if process.poll() is not None:
            raise RuntimeError("exited with %d while starting" % process.returncode)
        window = window or session.window()
        if when is not None and window is not None:
            try:
                samples.append((when, session.picture(window)))
            except Exception:
                window = None
                continue
            last = when
        if last is not None and time.monotonic() - last > SETTLE and len(samples) > 0:
            break
    if not samples:
        raise RuntimeError("no window drawn")
    settled = session.picture(window)
    for when, picture in samples:
        if differing_pixels(picture, settled) <= CARET_PIXELS:
            return when - started, window
    return samples[-1][0] - started, window


def key_to_screen(session, window, name):
    """Seconds from key `name` going down to the first change of the screen
    after it that changes the window's pixels; the key goes up after."""
    before = session.picture(window)
    session.drain()
    session.key(name, True)
    pressed = time.monotonic()
    try:
        while True:
            when = session.next_damage(pressed + 5)
            if when is None:
                raise RuntimeError("no change on screen within 5 s of a key")
            if differing_pixels(session.picture(window), before) > 0:
                return when - pressed
    finally:
        session.key(name, False)


def own_env(display, home):
    """The program's home, kept from run to run, with a state folder of its
    own for this run: the editor keeps recovery copies there, which a later
    run would offer."""
    env = {key: value for key, value in os.environ.items()
           if key in ("PATH", "LANG", "LC_ALL", "TZ")}
    env.update(DISPLAY=display, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_STATE_HOME=tempfile.mkdtemp(prefix="state-", dir=home), XDG_RUNTIME_DIR=home,
               NO_AT_BRIDGE="1", QT_QPA_PLATFORM="xcb", GTK_A11Y="none")
    env.setdefault("LANG", "C.UTF-8")
    return env


def run_peer(session, name, document, home):
    session.drain()
    started = time.monotonic()
    process = subprocess.Popen([name, document], cwd=home, env=own_env(session.x.display, home),
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        start, window = start_time(session, started, process)
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        session.dpy.sync()
        time.sleep(1.0)
        return measure_focused(session, process.pid, window, start)
    finally:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def run_reference(session, build, arguments, home):
    session.drain()
    started = time.monotonic()
    process = subprocess.Popen([os.path.join(build, "bench", "minimal_window")] + arguments, cwd=home,
                               env=own_env(session.x.display, home), stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        start, _ = start_time(session, started, process)
        return dict(memory(process.pid), start=start, key=None, cpu=None)
    finally:
        process.terminate()
        process.wait()


def memory(pid):
    return {"pss": smaps_rollup(pid, "Pss:"), "rss": smaps_rollup(pid, "Rss:"),
            "uss": smaps_rollup(pid, "Private_Clean:") + smaps_rollup(pid, "Private_Dirty:"),
            "groups": smaps_groups(pid)}


def measure_focused(session, pid, window, start):
    keys = []
    for _ in range(KEYS):
        for key in ("x", "BackSpace"):
            time.sleep(KEY_REST)
            keys.append(key_to_screen(session, window, key))
    before = cpu_seconds(pid)
    time.sleep(IDLE_SECONDS)
    cpu = (cpu_seconds(pid) - before) / IDLE_SECONDS
    return dict(memory(pid), start=start, key=statistics.median(keys), cpu=cpu)


def run_editor(session, build, document, scratch, home):
    """The editor opens a document through its path field only: its start is
    to its first frame (panels drawn, field empty); then the document is
    loaded through the field and the text field clicked. Its home is given as
    the peers' are."""
    workdir = tempfile.mkdtemp(dir=scratch)
    shutil.copytree(os.path.join(build, "res"), os.path.join(workdir, "res"))
    shutil.copy(document, os.path.join(workdir, "document.txt"))
    with open(os.path.join(workdir, "imgui.ini"), "wb") as ini:
        ini.write(window_test.PanelPlacement(settled=True).ini())
    session.drain()
    started = time.monotonic()
    app = EditorWindow(os.path.join(build, "VelkorGameEngine"), workdir, session.x,
                       env=own_env(session.x.display, home))
    try:
        start, _ = start_time(session, started, app.proc)
        app.wait_window()
        _, found = widgets.picture_with_layout(app)
        window_test.load_path(app, found, "document.txt")
        app.click(found.text_field.x + 40, found.text_field.y + 20)
        app.park_pointer(settle=True)
        time.sleep(1.0)
        return measure_focused(session, app.proc.pid, app.window, start)
    finally:
        app.close()
        shutil.rmtree(workdir, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--idle-seconds", type=float, default=IDLE_SECONDS)
    parser.add_argument("--smaps", action="store_true", help="print each program's PSS by what it maps")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    globals()["IDLE_SECONDS"] = args.idle_seconds

    peers = []
    for name, toolkit in PEERS:
        if shutil.which(name):
            peers.append((name, toolkit))
        else:
            print("%s is not installed: skipped (scripts/bench.sh installs it from the package archive)" % name)
    if not peers:
        print("No peer installed: nothing to compare.")
        return 1
    scratch = tempfile.mkdtemp(prefix="velkor-peers-")
    document = os.path.join(scratch, "document.txt")
    write_document(document)
    session = Session()
    results = {}
    names = ["editor"] + [name for name, _ in peers]
    references = dict(REFERENCES) if os.access(os.path.join(args.build, "bench", "minimal_window"), os.X_OK) else {}
    if not references:
        print("bench/minimal_window is not built: the references are skipped")
    programs = names + list(references)
    # Kept over the repetitions: Mesa's shader cache, fontconfig's, the peers' settings.
    homes = {name: tempfile.mkdtemp(dir=scratch) for name in programs}
    try:
        for run in range(args.repetitions):
            order = programs if run % 2 == 0 else list(reversed(programs))
            for name in order:
                print("run %d/%d: %s" % (run + 1, args.repetitions, name), file=sys.stderr, flush=True)
                if name == "editor":
                    measured = run_editor(session, args.build, document, scratch, homes[name])
                elif name in references:
                    measured = run_reference(session, args.build, references[name], homes[name])
                else:
                    measured = run_peer(session, name, document, homes[name])
                results.setdefault(name, []).append(measured)
    finally:
        session.close()
        shutil.rmtree(scratch, ignore_errors=True)
    return report(results, names, list(references), dict(peers), args)


def median_of(values):
    values = [value for value in values if value is not None]
    return statistics.median(values) if values else None


def report(results, names, references, toolkits, args):
    columns = names + references
    median = {name: {key: median_of(r[key] for r in results[name])
                     for key in ("key", "cpu", "pss", "rss", "uss")} for name in columns}
    for name in columns:
        # The first start finds the program's caches empty; the later ones as a user's are.
        later = results[name][1:] or results[name]
        median[name]["start"] = statistics.median(r["start"] for r in later)
        median[name]["start_first"] = results[name][0]["start"]
    print("Medians of %d runs a program, alternating order, each program keeping its own home (caches)"
          " from run to run, %d keys a run (key to screen after %.1f s of rest), CPU over %.0f s with"
          " the text field focused, a %d-byte document; the start's bar is on the later starts"
          % (args.repetitions, 2 * KEYS, KEY_REST, IDLE_SECONDS, DOCUMENT_SIZE))
    heads = ["this editor"] + ["%s (%s)" % (name, toolkits[name]) for name in names[1:]] + references
    rows = [("key to screen", "key", lambda v: "%.2f ms" % (v * 1e3)),
            ("CPU at rest, field focused", "cpu", lambda v: "%.2f %%" % (v * 100)),
            ("resident / proportional (PSS)", "pss",
             None),
            ("private (USS)", "uss", lambda v: "%.0f MB" % (v / 1e6)),
            ("start, first (cold caches)", "start_first", lambda v: "%.0f ms" % (v * 1e3)),
            ("start, later (warm caches)", "start", lambda v: "%.0f ms" % (v * 1e3))]
    width = max(len(h) for h in heads) + 2
    print(" %-30s|" % "" + "|".join(" %-*s" % (width, h) for h in heads))
    print("-" * 31 + ("+" + "-" * (width + 1)) * len(heads))
    for label, key, shown in rows:
        cells = []
        for name in columns:
            if key == "pss":
                cells.append("%.0f / %.0f MB" % (median[name]["rss"] / 1e6, median[name]["pss"] / 1e6))
            else:
                cells.append("-" if median[name][key] is None else shown(median[name][key]))
        print(" %-30s|" % label + "|".join(" %-*s" % (width, c) for c in cells))
    missed = 0
    print()
    for label, key, _ in rows:
        if key in INFO:
            continue
        best = min(names[1:], key=lambda n: median[n][key])
        if median[best][key] <= 0:
            ratio = 0.0 if median["editor"][key] <= 0 else float("inf")
        else:
            ratio = median["editor"][key] / median[best][key]
        met = ratio <= BARS[key]
        missed += not met
        print(" %-30s ratio %.3f to %s, bar <= %.2f: %s"
              % (label, ratio, best, BARS[key], "met" if met else "missed"))
    if args.smaps:
        print()
        print("PSS by what is mapped (MB), last run of each:")
        groups = sorted({g for name in columns for g in results[name][-1]["groups"]})
        for group in groups:
            print(" %-58s" % group + "".join(" %10.1f" % (results[name][-1]["groups"].get(group, 0) / 1e6)
                                             for name in columns))
        print(" %-58s" % "" + "".join(" %10s" % name[:10] for name in columns))
    print("All peer bars met." if not missed else "%d peer bar(s) missed." % missed)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
