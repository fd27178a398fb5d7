#!/usr/bin/python3
"""Start-up without a usable display, without GLX, or with an OpenGL too old for
the renderer: the failure's line and status -1."""

import sys
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean

import wintest  # noqa: E402
import xharness  # noqa: E402

NO_GLFW = b"Failed to initialize GLFW\n"
NO_WINDOW = b"Failed to create GLFW window\n"
# The renderer backend writes the first line itself.
NO_RENDERER = b"Failed to initialize OpenGL loader!\nFailed to initialize OpenGL renderer\n"


class StartupFailureTest(unittest.TestCase):
    def check(self, display, expected_stderr, extra_env=None):
        with wintest.WorkDir(with_res=True) as cwd:
            status, out, err = xharness.run(wintest.BINARY, cwd.path, display, extra_env)
        self.assertEqual(err, expected_stderr)
        self.assertEqual(status, xharness.EXIT_FAILED)
        self.assertEqual(out, b"")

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

    def test_opengl_too_old_for_the_renderer(self):
        # Mesa hands out an OpenGL 1.5 context, which the renderer refuses.
        with xharness.Xvfb() as x:
            self.check(x.display, NO_RENDERER, {"MESA_GL_VERSION_OVERRIDE": "1.5"})


if __name__ == "__main__":
    wintest.main()
