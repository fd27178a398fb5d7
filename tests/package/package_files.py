"""What the install tree, the Debian package and the Windows zip are checked
for alike: the files they hold, the time their files take, the licence
notices, and the editor's window as the X server shows it."""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, "window"))

import window_test  # noqa: E402
import xserver  # noqa: E402
from editor_window import EditorWindow  # noqa: E402

# The time the packages' files take, as scripts/package.sh gives the last
# commit's.
SOURCE_DATE_EPOCH = 1766198400

# The heading that starts each library's notice in the Windows zip's
# NOTICES.txt, and words its notice must hold: the authors' names or the
# licence's own.
WINDOWS_NOTICES = [
    ("GLFW", "Camilla Löwy"),
    ("Dear ImGui", "Omar Cornut"),
    ("stb_image and stb_image_resize", "Sean Barrett"),
    ("The mingw-w64 runtime and winpthreads", "mingw-w64-libraries/winpthreads"),
    ("GCC's runtime libraries", "GCC RUNTIME LIBRARY EXCEPTION"),
]
NOTICE_RULE = "=" * 78


def run(command, env=None, check=True):
    """Runs a command to its end: (exit status, its output and errors as text)."""
    done = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=300)
    output = done.stdout.decode(errors="replace")
    if check and done.returncode != 0:
        raise AssertionError("%s exited with %d:\n%s"
                             % (" ".join(command), done.returncode, output))
    return done.returncode, output


def make_package(build, generator, cpack_dir, output):
    """Makes a package with CPack as scripts/package.sh does, at the time
    SOURCE_DATE_EPOCH."""
    run(["cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-G", generator,
         "-B", cpack_dir, "-D", "CPACK_OUTPUT_FILE_PREFIX=" + output],
        env=dict(os.environ, SOURCE_DATE_EPOCH=str(SOURCE_DATE_EPOCH)))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def png_size(path):
    """Width and height from a PNG's header."""
    data = read(path)
    assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR", path
    return int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")


def linux_files(app_id, package, icon_size):
    """The files under the install prefix, in sorted order."""
    doc = "share/doc/%s/" % package
    return sorted([
        "bin/VelkorGameEngine",
        "share/applications/%s.desktop" % app_id,
        "share/icons/hicolor/%dx%d/apps/%s.png" % (icon_size + (app_id,)),
        "share/metainfo/%s.metainfo.xml" % app_id,
        "share/man/man1/VelkorGameEngine.1.gz",
        doc + "README.md",
        doc + "copyright",
        doc + "changelog.gz",
        doc + "docs/screenshot.png",
        doc + "docs/user-guide.md",
    ])


def tree_files(root):
    """The files under root, relative to it with / between names, sorted;
    anything else than a folder or a regular file is an error."""
    found = []
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            if os.path.islink(path) or not os.path.isfile(path):
                raise AssertionError("not a regular file: " + path)
            found.append(os.path.relpath(path, root).replace(os.sep, "/"))
    return sorted(found)


def notices(text):
    """The notices file as {heading: notice}, each notice as the file gives it."""
    parts = text.split("\n%s\n" % NOTICE_RULE)
    return {parts[i]: parts[i + 1] for i in range(1, len(parts) - 1, 2)}


def check_notices(test, path, expected):
    """Each library has one notice, and it holds its words."""
    found = notices(read(path).decode().replace("\r\n", "\n"))
    for library, words in expected:
        with test.subTest(library=library):
            headings = [h for h in found if h.startswith(library)]
            test.assertEqual(len(headings), 1, list(found))
            test.assertIn(words, found[headings[0]])
    test.assertEqual(len(found), len(expected), list(found))


def desktop_entry(path):
    """The keys of a desktop entry's [Desktop Entry] group."""
    entry, group = {}, None
    for line in read(path).decode().splitlines():
        if line.startswith("["):
            group = line
        elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
            key, value = line.split("=", 1)
            entry[key] = value
    return entry


def run_window(binary, files=None):
    """Starts the binary in a working directory holding `files` ({relative
    path: bytes}; by default none, as a desktop starts it in a home folder
    without res/), on an Xvfb of its own, and closes its window: (WM_CLASS as
    (instance, class), the size of its icon (None without one), exit status,
    stdout, stderr)."""
    with window_test.WorkDir() as cwd, xserver.Xvfb() as x:
        for name, data in (files or {}).items():
            cwd.write(name, data)
        with EditorWindow(binary, cwd.path, xvfb=x) as app:
            window = app.wait_window()
            wm_class = x.property(window, "WM_CLASS")
            icon = x.property(window, "_NET_WM_ICON")
            app.send_close_request()
            status = app.wait_exit()
            if wm_class is not None:
                wm_class = tuple(part.decode() for part in wm_class[2].split(b"\0")[:2])
            icon_size = tuple(icon[2][:2]) if icon is not None else None
            return wm_class, icon_size, status, app.stdout(), app.stderr()
