#!/usr/bin/python3 -B
"""Start-up without a usable display, without GLX, or with an OpenGL too old for
the renderer: the failure's line and status -1."""

import unittest

import editor_process
import window_test
import xserver

NO_GLFW = b"Failed to initialize GLFW\n"
NO_WINDOW = b"Failed to create GLFW window\n"
# The renderer backend writes the first line itself.
NO_RENDERER = b"Failed to initialize OpenGL loader!\nFailed to initialize OpenGL renderer\n"


class StartupFailureTest(unittest.TestCase):
    def check(self, display, expected_stderr, extra_env=None):
        with window_test.WorkDir(with_res=True) as cwd:
            status, out, err = editor_process.run(window_test.BINARY, cwd.path, display, extra_env)
        self.assertEqual(err, expected_stderr)
        self.assertEqual(status, editor_process.EXIT_FAILED)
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
        with xserver.Xvfb(extra_args=["-extension", "GLX"]) as x:
            self.check(x.display, NO_WINDOW)

    def test_opengl_too_old_for_the_renderer(self):
        # Mesa hands out an OpenGL 1.5 context, which the renderer refuses.
        with xserver.Xvfb() as x:
            self.check(x.display, NO_RENDERER, {"MESA_GL_VERSION_OVERRIDE": "1.5"})


if __name__ == "__main__":
    window_test.main()
