#!/usr/bin/python3 -B
"""The window icon from res/icon.png in the working directory, or where that
is missing from the one installed with the editor, as the _NET_WM_ICON
property that the X server holds for the window."""

import io
import os
import shutil

from PIL import Image

import window_test
from editor_window import EditorWindow

ICON_FAILED = b"Failed to load window icon!\n"


def argb(r, g, b, a=255):
    return (a << 24) | (r << 16) | (g << 8) | b


def write_image(cwd, image, fmt, **options):
    out = io.BytesIO()
    image.save(out, fmt, **options)
    # The case must test the kind of file it is named after.
    written = Image.open(io.BytesIO(out.getvalue()))
    assert (written.format, written.mode) == (fmt, image.mode), (written.format, written.mode)
    cwd.write("res/icon.png", out.getvalue())


def from_rows(mode, rows):
    image = Image.new(mode, (len(rows[0]), len(rows)))
    image.putdata([px for row in rows for px in row])
    return image


def grey_png(cwd):
    rows = [[10 + 40 * x + 7 * y for x in range(5)] for y in range(3)]
    write_image(cwd, from_rows("L", rows), "PNG")
    return 5, 3, [argb(v, v, v) for row in rows for v in row]


def grey_alpha_png(cwd):
    rows = [[(30 + 60 * x, 255 - 100 * y) for x in range(4)] for y in range(2)]
    write_image(cwd, from_rows("LA", rows), "PNG")
    return 4, 2, [argb(v, v, v, a) for row in rows for v, a in row]


def palette_png(cwd):
    palette = [(255, 0, 0), (0, 128, 255), (17, 34, 51)]
    rows = [[0, 1, 2], [2, 2, 1]]
    image = from_rows("P", rows)
    image.putpalette([v for rgb in palette for v in rgb])
    write_image(cwd, image, "PNG")
    return 3, 2, [argb(*palette[i]) for row in rows for i in row]


def bmp_as_png(cwd):
    rows = [[(50 * x, 40 * y, 200) for x in range(3)] for y in range(5)]
    write_image(cwd, from_rows("RGB", rows), "BMP")
    return 3, 5, [argb(*px) for row in rows for px in row]


JPEG_COLOUR = (200, 100, 50)


def jpeg_as_png(cwd):
    write_image(cwd, Image.new("RGB", (6, 4), JPEG_COLOUR), "JPEG", quality=100)
    # Lossy: the pixels are compared within a tolerance.
    return 6, 4, None


# Larger than an X server takes as an icon property (2048 x 2048), or than any icon is shown
# (4096 x 1): scaled down to fit 256 x 256, aspect kept. A solid colour stays itself.
LARGE_COLOUR = (30, 160, 90, 200)


def large_square(cwd):
    write_image(cwd, Image.new("RGBA", (2048, 2048), LARGE_COLOUR), "PNG")
    return 256, 256, [argb(*LARGE_COLOUR)] * (256 * 256)


def large_line(cwd):
    write_image(cwd, Image.new("RGBA", (4096, 1), LARGE_COLOUR), "PNG")
    return 256, 1, [argb(*LARGE_COLOUR)] * 256


def project_icon(cwd):
    shutil.copytree(window_test.RES_DIR, cwd.file("res"))
    return 128, 128, None


def no_res(cwd):
    # Where the working directory has none, the icon installed with the editor: on Windows
    # res\icon.png beside the .exe, which the build copies there; on Linux the theme's icon of
    # the installation, which a build folder has not (the package tests start the installed
    # editor), and never res/ beside the binary.
    assert os.path.isfile(os.path.join(os.path.dirname(window_test.BINARY), "res", "icon.png")), \
        "the build should have copied res/ beside the binary"
    return (128, 128, None) if window_test.is_windows() else None


def not_an_image(cwd):
    cwd.write("res/icon.png", b"This is a text file, not a picture.\n")
    return None


def empty_file(cwd):
    cwd.write("res/icon.png", b"")
    return None


def directory(cwd):
    os.makedirs(cwd.file("res/icon.png"))
    return None


def png_cut_short(cwd):
    whole = io.BytesIO()
    Image.new("RGB", (8, 8), (1, 2, 7)).save(whole, "PNG")
    cwd.write("res/icon.png", whole.getvalue()[:20])
    return None


def endless_device(cwd):
    # Read to a bound of its own, not to the machine's memory, before it fails.
    os.makedirs(cwd.file("res"))
    os.symlink("/dev/urandom", cwd.file("res/icon.png"))
    return None


# A broken res/icon.png is the working directory's icon, and fails: the installed one is taken
# only where it is missing.
ACCEPTED = [project_icon, grey_png, grey_alpha_png, palette_png, bmp_as_png, jpeg_as_png,
            large_square, large_line]
REJECTED = [not_an_image, empty_file, directory, png_cut_short, endless_device]


def accepted():
    return ACCEPTED + ([no_res] if window_test.is_windows() else [])


def rejected():
    return ([] if window_test.is_windows() else [no_res]) + REJECTED


class WindowIconTest(window_test.SharedXvfb):
    def start(self, prepare):
        """Runs the program in a working directory set up by `prepare`, and
        gives back what that returned, the icon property and the stderr."""
        with window_test.WorkDir() as cwd:
            expected = prepare(cwd)
            with EditorWindow(window_test.BINARY, cwd.path, xvfb=self.x) as app:
                window = app.wait_window()
                icon = self.x.property(window, "_NET_WM_ICON")
                app.send_close_request()
                self.assertEqual(app.wait_exit(), 0)
                return expected, icon, app.stderr()

    def test_images_become_the_icon(self):
        for prepare in accepted():
            with self.subTest(prepare.__name__):
                (width, height, pixels), icon, stderr = self.start(prepare)
                self.assertEqual(stderr, b"")
                self.assertIsNotNone(icon, "no _NET_WM_ICON")
                kind, fmt, items = icon
                self.assertEqual((kind, fmt), ("CARDINAL", 32))
                self.assertEqual(items[:2], [width, height])
                self.assertEqual(len(items), 2 + width * height)
                if pixels is not None:
                    self.assertEqual(["%08x" % p for p in items[2:]], ["%08x" % p for p in pixels])
                elif prepare is jpeg_as_png:
                    for p in items[2:]:
                        got = ((p >> 16) & 255, (p >> 8) & 255, p & 255)
                        self.assertEqual(p >> 24, 255)
                        for channel, want in zip(got, JPEG_COLOUR):
                            self.assertLessEqual(abs(channel - want), 6, "%08x" % p)

    def test_no_icon_without_an_image(self):
        # Wine gives a window that sets none an icon of its own, 32x32 and
        # 16x16: learnt from the first start, the one every case must keep.
        wine_default = None
        for prepare in rejected():
            with self.subTest(prepare.__name__):
                _, icon, stderr = self.start(prepare)
                self.assertEqual(stderr, ICON_FAILED)
                if not window_test.is_windows():
                    # Only the size of an unexpected icon, not its thousands of pixels.
                    self.assertEqual(icon and icon[2][:2], None)
                    continue
                self.assertIsNotNone(icon, "no _NET_WM_ICON")
                if wine_default is None:
                    kind, fmt, items = icon
                    second = 2 + 32 * 32
                    self.assertEqual((kind, fmt, len(items)), ("CARDINAL", 32, second + 2 + 16 * 16))
                    self.assertEqual((items[:2], items[second:second + 2]), ([32, 32], [16, 16]))
                    wine_default = icon
                elif icon != wine_default:
                    self.fail("not Wine's default icon: %r" % (icon[:2] + (icon[2][:2],)))


if __name__ == "__main__":
    window_test.main()
