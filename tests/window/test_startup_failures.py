#!/usr/bin/python3 -B
"""Start-up without a usable display, without GLX, or with an OpenGL too old for
the renderer: the failure's line, the line that says why, and status -1, with
no crash."""

import os
import re
import unittest

import editor_process
import window_test
import xserver

NO_GLFW = b"Failed to initialize GLFW\n"
NO_WINDOW = b"Failed to create GLFW window\n"
NO_RENDERER = b"Failed to initialize OpenGL renderer\n"
# Whether this build's GLFW looks for a Wayland display beside the X one.
WAYLAND = os.environ.get("VELKOR_GLFW_WAYLAND") == "1"


def displays_tried(display):
    """The end of the reason line: the displays looked for."""
    if display is None:
        tried = "no X display (DISPLAY unset)"
    elif display == "":
        tried = "no X display (DISPLAY empty)"
    else:
        tried = "no X display at DISPLAY=" + display
    if WAYLAND:
        tried += " and no Wayland display (WAYLAND_DISPLAY unset)"
    return tried.encode()


class StartupFailureTest(unittest.TestCase):
    def run_editor(self, display, extra_env=None):
        with window_test.WorkDir(with_res=True) as cwd:
            status, out, err = editor_process.run(window_test.BINARY, cwd.path, display, extra_env)
        self.assertEqual(status, editor_process.EXIT_FAILED)
        self.assertEqual(out, b"")
        return err

    def check_reason(self, err, failure, reason):
        """The failure's line, then one reason line that `reason` (a
        pattern) matches whole."""
        self.assertTrue(err.startswith(failure), err)
        self.assertRegex(err[len(failure):], b"\\A" + reason + b"\n\\Z")

    def test_no_usable_display(self):
        # GLFW's own text for each, then the displays it looked for.
        cases = [
            ("DISPLAY unset", None, b"X11: The DISPLAY environment variable is missing"),
            ("DISPLAY empty", "", b"X11: Failed to open display "),
            ("DISPLAY not a display name", "no-display-here",
             b"X11: Failed to open display no-display-here"),
        ]
        for name, display, glfw_text in cases:
            with self.subTest(name):
                err = self.run_editor(display)
                if window_test.is_windows():
                    # Wine's own reason, whatever it is, on a line of its own.
                    self.check_reason(err, NO_GLFW, b"[^\n]+")
                else:
                    self.assertEqual(err, NO_GLFW + glfw_text + b"; " + displays_tried(display)
                                     + b"\n")

    def test_server_without_glx(self):
        with xserver.Xvfb(extra_args=["-extension", "GLX"]) as x:
            err = self.run_editor(x.display)
        if window_test.is_windows():
            self.check_reason(err, NO_WINDOW, b"[^\n]+")
        else:
            self.assertEqual(err, NO_WINDOW + b"GLX: GLX extension not found\n")

    def test_opengl_too_old_for_the_renderer(self):
        # Mesa hands out the context these name; the editor ends before its first frame.
        mesa = b"the driver offers %s Mesa [0-9]+\\.[0-9]+\\.[0-9]+"
        cases = [
            ("OpenGL 1.5", "1.5", "110",
             b"OpenGL 3\\.0 or later is needed; " + mesa % b"1\\.5"),
            ("OpenGL 2.1", "2.1", "120",
             b"OpenGL 3\\.0 or later is needed; " + mesa % b"2\\.1"),
            ("OpenGL 3.0 with GLSL 1.20", "3.0", "120",
             b"GLSL 1\\.30 or later is needed; " + mesa % b"3\\.0" + b" with GLSL 1\\.20"),
        ]
        with xserver.Xvfb() as x:
            for name, gl, glsl, reason in cases:
                with self.subTest(name):
                    err = self.run_editor(x.display, {"MESA_GL_VERSION_OVERRIDE": gl,
                                                      "MESA_GLSL_VERSION_OVERRIDE": glsl})
                    self.check_reason(err, NO_RENDERER, reason)


if __name__ == "__main__":
    window_test.main()
