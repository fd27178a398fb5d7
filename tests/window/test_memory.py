#!/usr/bin/python3 -B
"""A load of an endless source, /dev/zero, into the running editor after its
process was put under a memory limit from outside, as a container or a
shell's limits would: the load fails with its message (Load Project's in
silence), the editor lives on, and its unsaved text saves whole."""

import errno
import os
import resource
import time
import unittest

import harness
import widgets
import window_test
import xserver

MIB = 1 << 20
ROOM = 512 * MIB  # what each limit leaves the process beyond what it uses
ENDLESS = "/dev/zero"
FAILED = b"Failed to load file: /dev/zero\n"
DRAFT = "unsaved draft\n    second line"
SAVED_AS = "kept.txt"


def own_memory_cgroup():
    """The folder of this process's memory cgroup and whether it is cgroup v2,
    from /proc/self/cgroup and the mount of its hierarchy in
    /proc/self/mountinfo; None where there is none."""
    paths = {}
    with open("/proc/self/cgroup") as cgroups:
        for line in cgroups:
            hierarchy, controllers, path = line.rstrip("\n").split(":", 2)
            if "memory" in controllers.split(","):
                paths["v1"] = path
            elif hierarchy == "0" and controllers == "":
                paths["v2"] = path
    with open("/proc/self/mountinfo") as mounts:
        for line in mounts:
            fields = line.split()
            dash = fields.index("-")
            root, mount_point, kind, options = fields[3], fields[4], fields[dash + 1], fields[dash + 3]
            if root != "/":
                continue
            if kind == "cgroup" and "memory" in options.split(",") and "v1" in paths:
                return mount_point + paths["v1"], False
            if kind == "cgroup2" and "v2" in paths and "v1" not in paths:
                return mount_point + paths["v2"], True
    return None


class MemoryCgroup:
    """A memory cgroup below the test's own, so that every limit above still
    holds; removed by remove() once its process has ended."""

    def __init__(self):
        found = own_memory_cgroup()
        if found is None:
            raise unittest.SkipTest("no memory cgroup hierarchy is mounted for this process")
        base, self.v2 = found
        self.folder = os.path.join(base, "velkor-window-test-%d" % os.getpid())
        try:
            os.mkdir(self.folder)
        except OSError as e:
            raise unittest.SkipTest("cannot make a cgroup in %s: %s" % (base, e.strerror))
        self.limit_file = "memory.max" if self.v2 else "memory.limit_in_bytes"
        if not os.path.exists(os.path.join(self.folder, self.limit_file)):
            self.remove()
            raise unittest.SkipTest("the memory controller is not enabled below " + base)

    def _file(self, name):
        return os.path.join(self.folder, name)

    def hold(self, pid):
        """Moves the process in, and limits the cgroup to ROOM beyond what it
        is charged with then (what a process used before stays charged where
        it was)."""
        with open(self._file("cgroup.procs"), "w") as procs:
            procs.write(str(pid))
        with open(self._file("memory.current" if self.v2 else "memory.usage_in_bytes")) as usage:
            used = int(usage.read())
        with open(self._file(self.limit_file), "w") as limit:
            limit.write(str(used + ROOM))

    def remove(self):
        # A process just ended may still be leaving the cgroup.
        deadline = time.monotonic() + 10
        while True:
            try:
                os.rmdir(self.folder)
                return
            except OSError as e:
                if e.errno != errno.EBUSY or time.monotonic() > deadline:
                    raise
                time.sleep(0.01)


def limit_address_space(pid):
    """As `prlimit --pid PID --as=...` does: ROOM beyond what it maps now."""
    limit = harness.status_bytes(pid, "VmSize:") + ROOM
    resource.prlimit(pid, resource.RLIMIT_AS, (limit, limit))


def load(app, found, path):
    """All the steps of a Load of `path` into an empty path field, over
    unsaved changes: the question's first answer, Load anyway."""
    window_test.set_path(app, found, path)
    app.click(*found.load.center())
    _, modal = widgets.wait_modal(app)
    load_anyway = min(modal.buttons, key=lambda button: button.x)
    app.click(*load_anyway.center())
    widgets.wait_no_modal(app)


class EndlessLoadUnderALimitTest(unittest.TestCase):
    def setUp(self):
        if window_test.is_windows():
            self.skipTest("the Windows build asks Windows for its memory; a Linux cgroup or "
                          "rlimit put on Wine's process is nothing Windows would report")

    def check_load_fails_and_draft_saves(self, limit):
        """`limit(pid)` puts the running editor under its limit."""
        with window_test.WorkDir(with_res=True) as cwd, xserver.Xvfb() as x:
            with window_test.placed_editor(cwd, x, window_test.PanelPlacement()) as (app, found):
                app.click(*found.text_field.center())
                app.type_text(DRAFT)
                limit(app.proc.pid)

                load(app, found, ENDLESS)
                app.wait_stderr(FAILED)
                self.assertIsNone(app.proc.poll(), "the editor ended")

                window_test.set_path(app, found, SAVED_AS)
                app.click(*found.save.center())
                window_test.wait_saved(app, found, cwd, SAVED_AS, DRAFT.encode())

                app.send_close_request()
                self.assertEqual(app.wait_exit(), 0)
                self.assertEqual(app.stdout(), b"")
                self.assertEqual(app.stderr(), FAILED)
            self.assertEqual(cwd.listing(), ["imgui.ini", SAVED_AS, "res"])

    def test_load_project_of_an_endless_file_in_a_memory_cgroup(self):
        """Load Project passes over a project file larger than the memory a
        load may use, in silence, and the draft saves whole."""
        cgroup = MemoryCgroup()
        try:
            with window_test.WorkDir(with_res=True) as cwd, xserver.Xvfb() as x:
                os.symlink(ENDLESS, cwd.file("project.json"))
                with window_test.placed_editor(cwd, x, window_test.PanelPlacement()) as (app, found):
                    app.click(*found.text_field.center())
                    app.type_text(DRAFT)
                    cgroup.hold(app.proc.pid)

                    app.click(*found.load_project.center())
                    window_test.set_path(app, found, SAVED_AS)
                    app.click(*found.save.center())
                    window_test.wait_saved(app, found, cwd, SAVED_AS, DRAFT.encode())
                    self.assertIsNone(app.proc.poll(), "the editor ended")

                    window_test.closes_quietly(self, app)
        finally:
            cgroup.remove()

    def test_in_a_memory_cgroup(self):
        cgroup = MemoryCgroup()
        try:
            self.check_load_fails_and_draft_saves(cgroup.hold)
        finally:
            cgroup.remove()

    def test_under_an_address_space_limit(self):
        self.check_load_fails_and_draft_saves(limit_address_space)


BOUND = 64 * MIB  # the most a load reads of what tells no size


def reset_peak(pid):
    """The process's peak resident memory starts again from what it holds
    now; gives that."""
    with open("/proc/%d/clear_refs" % pid, "w") as clear:
        clear.write("5")
    return harness.status_bytes(pid, "VmRSS:")


class EndlessSourceTest(unittest.TestCase):
    """Without any limit: what never ends is read to a bound of its own, far
    below the machine's memory, and fails at once, the window answering
    all along."""

    def setUp(self):
        if window_test.is_windows():
            self.skipTest("Wine's process holds Wine's memory beside the editor's")
        if window_test.ADDRESS_SANITIZER:
            self.skipTest(window_test.ASAN_PEAK_SKIP)

    def test_load_of_a_device_that_never_ends(self):
        with window_test.WorkDir(with_res=True) as cwd, xserver.Xvfb() as x:
            os.symlink("/dev/zero", cwd.file("zero-link"))
            with window_test.placed_editor(cwd, x, window_test.PanelPlacement()) as (app, found):
                failed = b""
                for path in ("/dev/zero", "/dev/urandom", "zero-link"):
                    with self.subTest(path):
                        before = reset_peak(app.proc.pid)
                        window_test.set_path(app, found, path)
                        app.click(*found.load.center())
                        failed += b"Failed to load file: %s\n" % path.encode()
                        app.wait_stderr(failed)
                        peak = harness.status_bytes(app.proc.pid, "VmHWM:") - before
                        print("%s: peak %d KiB above the start" % (path, peak // 1024))
                        self.assertLess(peak, BOUND + 32 * MIB)
                # Load Project reads with the same bound, in silence.
                os.symlink("/dev/zero", cwd.file("project.json"))
                before = reset_peak(app.proc.pid)
                app.click(*found.load_project.center())
                app.wait_frames(2)
                peak = harness.status_bytes(app.proc.pid, "VmHWM:") - before
                print("Load Project: peak %d KiB above the start" % (peak // 1024))
                self.assertLess(peak, BOUND + 32 * MIB)
                window_test.set_path(app, found, SAVED_AS)
                app.click(*found.save.center())
                window_test.wait_file(cwd, SAVED_AS, b"")
                app.send_close_request()
                self.assertEqual(app.wait_exit(), 0)
                self.assertEqual(app.stdout(), b"")
                self.assertEqual(app.stderr(), failed)

    def test_icon_that_never_ends(self):
        """A start with the icon linked to /dev/zero peaks at most the bound
        and a little above a start with the project's icon."""
        peaks = {}
        for icon in ("project", "/dev/zero"):
            with window_test.WorkDir(with_res=icon == "project") as cwd, xserver.Xvfb() as x:
                if icon != "project":
                    os.makedirs(cwd.file("res"))
                    os.symlink(icon, cwd.file("res/icon.png"))
                with window_test.placed_editor(cwd, x, window_test.PanelPlacement()) as (app, _):
                    peaks[icon] = harness.status_bytes(app.proc.pid, "VmHWM:")
                    app.send_close_request()
                    self.assertEqual(app.wait_exit(), 0)
                    self.assertEqual(app.stderr(),
                                     b"" if icon == "project" else b"Failed to load window icon!\n")
        print("peak with the icon /dev/zero: %d KiB above the project icon's"
              % ((peaks["/dev/zero"] - peaks["project"]) // 1024))
        self.assertLess(peaks["/dev/zero"] - peaks["project"], BOUND + 32 * MIB)


if __name__ == "__main__":
    window_test.main()
