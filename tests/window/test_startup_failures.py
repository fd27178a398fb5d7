#!/usr/bin/env python3
"""Start-up without a usable display, without GLX, or with an OpenGL too old for
the renderer: the failure's line, status -1, and nothing touched in the working
directory."""

import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean

import wintest  # noqa: E402
import xharness  # noqa: E402

NO_GLFW = b"Failed to initialize GLFW\n"
NO_WINDOW = b"Failed to create GLFW window\n"
# The renderer backend writes the first line itself.
NO_RENDERER = b"Failed to initialize OpenGL loader!\nFailed to initialize OpenGL renderer\n"


def run_without_window(display, extra_env=None):
    env = xharness.clean_env(display)
    env.update(extra_env or {})
    with wintest.WorkDir(with_res=True) as cwd:
        proc = subprocess.run([wintest.BINARY], cwd=cwd.path, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=xharness.DEADLINE, preexec_fn=xharness._die_with_parent)
        return proc.returncode, proc.stdout, proc.stderr, cwd.listing()


class StartupFailureTest(unittest.TestCase):
    def check(self, display, expected_stderr, extra_env=None):
        status, out, err, listing = run_without_window(display, extra_env)
        self.assertEqual(err, expected_stderr)
        self.assertEqual(status, 255)
        self.assertEqual(out, b"")
        # No GUI came up, so no imgui.ini either.
        self.assertEqual(listing, ["res"])

    def test_no_usable_display(self):
        cases = [
            ("DISPLAY unset", None),
            ("DISPLAY empty", ""),
            ("DISPLAY not a display name", "no-display-here"),
        ]
        for name, display in cases:
            with self.subTest(name):
                self.check(display, NO_GLFW)

    def test_server_without_glx(self):
        with xharness.Xvfb(extra_args=["-extension", "GLX"]) as x:
            self.check(x.display, NO_WINDOW)
            # The server itself was fine: it still answers.
            self.assertEqual(x.viewable_top_windows(), [])

    def test_opengl_too_old_for_the_renderer(self):
        # Mesa hands out an OpenGL 1.5 context, which the renderer refuses; the
        # set-up is undone, so no window is left and no imgui.ini is written.
        with xharness.Xvfb() as x:
            self.check(x.display, NO_RENDERER, {"MESA_GL_VERSION_OVERRIDE": "1.5"})
            self.assertEqual(x.viewable_top_windows(), [])


if __name__ == "__main__":
    wintest.main()
