"""A headless sway (Debian 12's 1.7) for the editor's native Wayland window:
sway and its clients run as an unprivileged user of the harness's own (sway
refuses to run as root), with an XDG_RUNTIME_DIR of their own; the windows
come from swaymsg's tree, the pixels from grim, and the input from a virtual
pointer and keyboard of the tests' own (tests/tools/VirtualInput.cpp): a
headless sway has no input devices, and wtype's keyboard puts each character
on a key of its own choosing, which GLFW, naming keys by their place, takes
for another (the first for Escape)."""

import io
import json
import os
import pwd
import shutil
import subprocess
import tempfile
import time

from PIL import Image

from harness import DEADLINE, HarnessError, die_with_parent, end_process, sanitizer_env, wait_until

# The user the compositor and its clients run as, when the harness runs as root.
USER = "velkor-wayland-test"
OUTPUT = "HEADLESS-1"
# tests/tools/VirtualInput.cpp, built beside the tests: the pointer and keyboard a headless
# sway lacks.
INPUT_TOOL = os.environ.get("VELKOR_VIRTUAL_INPUT", "")


def _test_user():
    """(uid, gid) of the user sway runs as: the harness's own, or when that
    is root a system user made for the tests once."""
    if os.getuid() != 0:
        return os.getuid(), os.getgid()
    try:
        entry = pwd.getpwnam(USER)
    except KeyError:
        # Another run may make it at the same moment: the user is looked for again either way.
        subprocess.run(["useradd", "--system", "--user-group", "--no-create-home",
                        "--home-dir", "/nonexistent", "--shell", "/usr/sbin/nologin", USER],
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=DEADLINE)
        entry = pwd.getpwnam(USER)
    return entry.pw_uid, entry.pw_gid


def available():
    """Why this machine cannot run the Wayland tests, or None."""
    missing = [tool for tool in ("sway", "swaymsg", "grim", INPUT_TOOL)
               if not shutil.which(tool)]
    return "missing " + ", ".join(missing) if missing else None


class Sway:
    """A headless sway with one output of `resolution` at `scale`, whose
    windows float at the size they ask for."""

    def __init__(self, resolution=(1600, 900), scale=1):
        self.uid, self.gid = _test_user()
        self.resolution = resolution
        self.layout = (resolution[0] // scale, resolution[1] // scale)
        self._devices = None
        self._tmp = tempfile.TemporaryDirectory(prefix="velkor-sway-")
        self.home = self._tmp.name
        os.chmod(self.home, 0o755)
        self.runtime = os.path.join(self.home, "runtime")
        os.mkdir(self.runtime, 0o700)
        config = os.path.join(self.home, "sway.conf")
        with open(config, "w") as f:
            f.write("output %s resolution %dx%d scale %s\n" % (OUTPUT, *resolution, scale))
            # No title bar nor border: the window's content is all of its rectangle.
            f.write("for_window [app_id=\".*\"] floating enable, border none\n")
        self.own(self.home)
        self.env = {"PATH": "/usr/bin:/bin", "HOME": self.home, "XDG_RUNTIME_DIR": self.runtime}
        self.log_path = os.path.join(self.home, "sway.log")
        with open(self.log_path, "wb") as log:
            self.proc = self.popen(
                ["sway", "-c", config],
                {"WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
                 "WLR_RENDERER": "pixman"}, stdout=log, stderr=log)
        try:
            self.socket = wait_until("sway's IPC socket", self._ipc_socket)
            self.display = wait_until("sway's Wayland socket", self._wayland_socket)
        except BaseException:
            self.close()
            raise
        self.env["WAYLAND_DISPLAY"] = self.display
        self.env["SWAYSOCK"] = self.socket

    def own(self, path):
        """Gives `path` and all below it to the compositor's user."""
        for folder, dirs, files in os.walk(path):
            for name in [folder] + [os.path.join(folder, n) for n in dirs + files]:
                os.lchown(name, self.uid, self.gid)

    def _ipc_socket(self):
        self._check_running()
        names = [n for n in os.listdir(self.runtime) if n.startswith("sway-ipc.")]
        return os.path.join(self.runtime, names[0]) if names else None

    def _wayland_socket(self):
        names = [n for n in os.listdir(self.runtime)
                 if n.startswith("wayland-") and not n.endswith(".lock")]
        return names[0] if names else None

    def _check_running(self):
        if self.proc.poll() is not None:
            with open(self.log_path, "rb") as f:
                raise HarnessError("sway exited with %d:\n%s"
                                   % (self.proc.returncode, f.read().decode(errors="replace")))

    def _as_user(self):
        uid, gid = self.uid, self.gid

        def drop():
            if os.getuid() == 0:
                os.setgroups([])
                os.setgid(gid)
                os.setuid(uid)
            # After the change of user, which clears it.
            die_with_parent()
        return drop

    def popen(self, command, extra_env=None, cwd=None, **popen_args):
        """Starts `command` as the compositor's user, with its environment."""
        env = dict(self.env)
        env.update(extra_env or {})
        popen_args.setdefault("stdin", subprocess.DEVNULL)
        return subprocess.Popen(command, cwd=cwd, env=env, preexec_fn=self._as_user(),
                                **popen_args)

    def run(self, command):
        """Runs a client such as swaymsg or grim to its end: its stdout."""
        proc = self.popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err = proc.communicate(timeout=DEADLINE)
        if proc.returncode != 0:
            raise HarnessError("%s failed with %d: %s"
                               % (" ".join(command), proc.returncode, err.decode(errors="replace")))
        return out

    def swaymsg(self, *args):
        return self.run(["swaymsg", *args])

    def set_scale(self, scale):
        """Gives the output another scale, as a user does in the desktop's
        settings."""
        self.swaymsg("output", OUTPUT, "scale", str(scale))
        self.layout = (self.resolution[0] // scale, self.resolution[1] // scale)

    def toplevels(self):
        """The tree's windows: dicts with "app_id", "pid", and "rect" and
        "window_rect" as sway gives them."""
        found = []

        def walk(node):
            if node.get("pid") is not None:
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(json.loads(self.swaymsg("-t", "get_tree")))
        return found

    def pixels(self, x, y, width, height):
        """The output's pixels in that rectangle of layout coordinates, at the
        output's scale, as an RGB image."""
        ppm = self.run(["grim", "-t", "ppm", "-g", "%d,%d %dx%d" % (x, y, width, height), "-"])
        return Image.open(io.BytesIO(ppm)).convert("RGB")

    def _input(self, line):
        if self._devices is None:
            # Built with the editor's flags, it is checked for leaks at exit too.
            self._devices = self.popen([INPUT_TOOL], sanitizer_env(), stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE)
            if self._devices.stdout.readline() != b"ready\n":
                raise HarnessError("the virtual input devices did not start")
        self._devices.stdin.write(line.encode() + b"\n")
        self._devices.stdin.flush()
        if self._devices.stdout.readline() != b"done\n":
            raise HarnessError("the virtual input devices did not take " + line)

    def pointer(self, x, y):
        """The pointer to (x, y) of the output's layout."""
        self._input("move %d %d %d %d" % (x, y, *self.layout))

    def button(self, press, middle=False):
        self._input(("press" if press else "release") + (" middle" if middle else ""))

    def type_text(self, text):
        """Types printable ASCII, a key a character."""
        self._input("type " + text)

    def key(self, name):
        """The key of the XKB keysym `name` (Return, BackSpace...)."""
        self._input("key " + name)

    def ctrl(self, name):
        """The key of the keysym `name` with Control held."""
        self._input("ctrl " + name)

    def shift(self, name):
        """The key of the keysym `name` with Shift held."""
        self._input("shift " + name)

    def close(self):
        if self._devices is not None:
            self._devices.stdin.close()
            self._devices.wait(timeout=DEADLINE)
            self._devices.stdout.close()
        end_process(self.proc)
        self._tmp.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class WaylandEditor:
    """The editor started natively on the compositor (no DISPLAY), as its
    user, in a working directory of that user's."""

    def __init__(self, sway, binary, res_dir, extra_env=None):
        self.sway = sway
        self.cwd = os.path.join(sway.home, "work-%d" % time.monotonic_ns())
        os.mkdir(self.cwd)
        shutil.copytree(res_dir, os.path.join(self.cwd, "res"))
        state = os.path.join(self.cwd, os.pardir, "state-" + os.path.basename(self.cwd))
        self.state = os.path.abspath(state)
        os.mkdir(self.state)
        sway.own(self.cwd)
        sway.own(self.state)
        self.stdout_path = os.path.join(sway.home, os.path.basename(self.cwd) + ".out")
        self.stderr_path = os.path.join(sway.home, os.path.basename(self.cwd) + ".err")
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            env = sanitizer_env()
            env["XDG_STATE_HOME"] = self.state
            env.update(extra_env or {})
            self.proc = sway.popen([binary], env, cwd=self.cwd, stdout=out, stderr=err)
        self.node = None

    def stdout(self):
        with open(self.stdout_path, "rb") as f:
            return f.read()

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read()

    def _check_running(self, what):
        if self.proc.poll() is not None:
            raise HarnessError("the editor exited with %d while waiting for %s; stderr:\n%s"
                               % (self.proc.returncode, what, self.stderr().decode(errors="replace")))

    def wait_window(self):
        """Its toplevel in sway's tree, once it is mapped at its size."""
        def mapped():
            self._check_running("its window")
            mine = [n for n in self.sway.toplevels() if n.get("pid") == self.proc.pid]
            if mine and mine[0]["window_rect"]["width"] > 0:
                return mine[0]
            return None
        self.node = wait_until("the editor's toplevel", mapped)
        return self.node

    def move_to_corner(self):
        """Moves the window to the output's top left corner, and waits until
        it is there."""
        self.sway.swaymsg("[pid=%d]" % self.proc.pid, "move", "position", "0", "0")
        self.node = None

        def moved():
            node = self.wait_window()
            return node if (node["rect"]["x"], node["rect"]["y"]) == (0, 0) else None
        self.node = wait_until("the window in the corner", moved)

    def content(self):
        """Where its window's content lies, in layout coordinates: x, y,
        width, height."""
        rect, inner = self.node["rect"], self.node["window_rect"]
        return (rect["x"] + inner["x"], rect["y"] + inner["y"], inner["width"], inner["height"])

    def image(self):
        return self.sway.pixels(*self.content())

    def click(self, x, y, scale=1, middle=False):
        """A click at (x, y) in the window's pixels at the output's `scale`,
        of the left button or the middle one."""
        self.point(x, y, scale)
        self.sway.button(True, middle)
        time.sleep(0.1)
        self.sway.button(False, middle)
        time.sleep(0.1)

    def drag(self, start, end):
        """The left button pressed at `start` and released at `end`, in the
        window's pixels, moved between them as a hand moves it."""
        self.point(*start)
        self.sway.button(True)
        time.sleep(0.1)
        for step in range(1, 5):
            self.point(start[0] + (end[0] - start[0]) * step / 4,
                       start[1] + (end[1] - start[1]) * step / 4, pause=0.05)
        self.sway.button(False)
        time.sleep(0.1)

    def point(self, x, y, scale=1, pause=0.1):
        """The pointer to (x, y) in the window's pixels."""
        left, top, _, _ = self.content()
        # GLFW learns where the pointer is from its motion, not from its entering the window: a
        # step before the last, as a hand moves it.
        self.sway.pointer(left + x / scale + 1, top + y / scale)
        self.sway.pointer(left + x / scale, top + y / scale)
        time.sleep(pause)

    def park_pointer(self):
        """The pointer outside the window, in the output's corner (the
        compositor draws it into the pixels), and the frames it brings
        drawn."""
        self.sway.pointer(0, 0)
        time.sleep(0.3)

    def request_close(self):
        self.sway.swaymsg("[pid=%d]" % self.proc.pid, "kill")

    def wait_exit(self):
        try:
            return self.proc.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            raise HarnessError("the editor did not exit") from None

    def read(self, name):
        with open(os.path.join(self.cwd, name), "rb") as f:
            return f.read()

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
