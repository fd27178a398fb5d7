#!/usr/bin/python3 -B
"""The editor as installed: `cmake --install` into a temporary DESTDIR
(InstallTree), and the Debian package CPack makes, unpacked (DebPackage).
Both are checked for their files, the desktop entry and AppStream validators,
the machine-readable copyright file, the changelog, and the installed editor's
window (its class against its desktop entry, its installed icon); the package
also for its control fields, its hardening, its reproducibility and by
lintian.

    python3 -B test_install.py BUILD SOURCE APP_ID PACKAGE VERSION [unittest arguments]
"""

import gzip
import io
import os
import re
import stat
import sys
import tarfile
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

from debian.copyright import Copyright
from PIL import Image

import package_files
from package_files import read, run

BUILD = SOURCE = APP_ID = PACKAGE = VERSION = None
SOURCE_DATE_EPOCH = package_files.SOURCE_DATE_EPOCH

# The libraries built into the editor, by the Comment of their copyright
# paragraphs, with words their first paragraph must hold and their licences:
# the first paragraph's, then those that Debian's copyright file of the source
# tree adds where there is one.
LIBRARIES = [
    ("GLFW", "Camilla Löwy", ["Zlib"]),
    ("Dear ImGui", "Omar Cornut", ["Expat", "public-domain or Expat"]),
    ("stb_image and stb_image_resize", "Sean Barrett", ["public-domain or Expat"]),
]

# What GLFW loads at run time, which no ELF header shows, and the control
# field that must name the package holding it.
GLFW_LOADS = [
    ("libX11.so.6", "Depends"),
    ("libGLX.so.0", "Depends"),
    ("libXcursor.so.1", "Recommends"),
    ("libXi.so.6", "Recommends"),
    ("libXinerama.so.1", "Recommends"),
    ("libXrandr.so.2", "Recommends"),
    ("libXext.so.6", "Recommends"),
    ("libXrender.so.1", "Recommends"),
    # its Wayland back end
    ("libwayland-client.so.0", "Recommends"),
    ("libwayland-cursor.so.0", "Recommends"),
    ("libwayland-egl.so.1", "Recommends"),
    ("libxkbcommon.so.0", "Recommends"),
    ("libEGL.so.1", "Recommends"),
    ("libdecor-0.so.0", "Recommends"),
]


class TreeChecks:
    """The checks of an installed tree under self.destdir, prefix /usr."""

    destdir = None

    def path(self, relative):
        return os.path.join(self.destdir, "usr", relative)

    def expected_files(self):
        size = package_files.png_size(os.path.join(SOURCE, "res", "icon.png"))
        return package_files.linux_files(APP_ID, PACKAGE, size)

    def test_files_and_modes(self):
        self.assertEqual(package_files.tree_files(self.destdir),
                         ["usr/" + name for name in self.expected_files()])
        for folder, folders, names in os.walk(self.destdir):
            for name in folders:
                mode = stat.S_IMODE(os.stat(os.path.join(folder, name)).st_mode)
                self.assertEqual(mode, 0o755, os.path.join(folder, name))
            for name in names:
                mode = stat.S_IMODE(os.stat(os.path.join(folder, name)).st_mode)
                self.assertEqual(mode, 0o755 if folder.endswith("/usr/bin") else 0o644, name)

    def test_copies_of_the_sources(self):
        doc = "share/doc/%s/" % PACKAGE
        width, height = package_files.png_size(os.path.join(SOURCE, "res", "icon.png"))
        self.assertEqual(width, height, "a theme's icon is square")
        icon = "share/icons/hicolor/%dx%d/apps/%s.png" % (width, height, APP_ID)
        for installed, source in [(doc + "README.md", "README.md"),
                                  (doc + "docs/screenshot.png", "docs/screenshot.png"),
                                  (doc + "docs/user-guide.md", "docs/user-guide.md"),
                                  (icon, "res/icon.png")]:
            with self.subTest(installed=installed):
                self.assertEqual(read(self.path(installed)), read(os.path.join(SOURCE, source)))

    def test_copyright(self):
        """Machine-readable: the program's own licence as LICENSE gives it, a
        paragraph for each library built in, the text of every licence named."""
        path = self.path("share/doc/%s/copyright" % PACKAGE)
        with open(path, encoding="utf-8") as f:
            copyright = Copyright(f, strict=True)
        paragraphs = list(copyright.all_files_paragraphs())
        self.assertEqual(paragraphs[0].files, ("*",))
        licence = read(os.path.join(SOURCE, "LICENSE")).decode().splitlines()
        holder = [line for line in licence if line.startswith("Copyright (c) ")]
        self.assertEqual([paragraphs[0].copyright], [h[len("Copyright (c) "):] for h in holder])
        self.assertEqual(paragraphs[0].license.synopsis, "Expat")
        texts = {p.license.synopsis: p.license.text for p in copyright.all_license_paragraphs()}
        self.assertEqual(texts["Expat"].split(), " ".join(licence[3:]).split())
        for library, words, licences in LIBRARIES:
            with self.subTest(library=library):
                found = [p.license.synopsis for p in paragraphs[1:]
                         if p.comment.startswith(library)]
                self.assertEqual(found, licences[:len(found)])
                self.assertIn(words, next(p for p in paragraphs[1:]
                                          if p.comment.startswith(library)).copyright)
        self.assertEqual([p for p in paragraphs[1:]
                          if not p.comment.startswith(tuple(l[0] for l in LIBRARIES))], [])
        named = {name for p in paragraphs for name in re.split(r" or | and ", p.license.synopsis)}
        self.assertEqual(named, set(texts))

    def test_changelog_holds_the_release_of_changelog_md(self):
        text = gzip.decompress(read(self.path("share/doc/%s/changelog.gz" % PACKAGE))).decode()
        section = read(os.path.join(SOURCE, "CHANGELOG.md")).decode().split(
            "\n## %s\n" % VERSION, 1)[1].split("\n## ", 1)[0]
        items = [" ".join(re.sub(r"[*`]", "", item).split())
                 for item in re.split(r"\n\s*\n|\n- ", section.strip()) if item.strip()]
        self.assertGreater(len(items), 1)
        entry = " ".join(text.split())
        for item in items:
            self.assertIn("* " + item.lstrip("- "), entry)

    def test_gzipped_pages_name_the_version(self):
        for name, first_line in [
                ("share/doc/%s/changelog.gz" % PACKAGE,
                 "%s (%s) unstable; urgency=medium" % (PACKAGE, VERSION)),
                ("share/man/man1/VelkorGameEngine.1.gz", None)]:
            with self.subTest(name=name):
                data = read(self.path(name))
                # Compressed as gzip -9n does: no time stamp, the best compression.
                self.assertEqual(data[:3], b"\x1f\x8b\x08")
                self.assertEqual(data[4:8], b"\0\0\0\0")
                self.assertEqual(data[8], 2)
                text = gzip.decompress(data).decode()
                if first_line:
                    self.assertEqual(text.splitlines()[0], first_line)
                else:
                    self.assertIn('"VelkorGameEngine %s"' % VERSION, text.splitlines()[0])

    def test_validators(self):
        desktop = self.path("share/applications/%s.desktop" % APP_ID)
        self.assertEqual(run(["desktop-file-validate", desktop]), (0, ""))
        for command in (["validate", self.path("share/metainfo/%s.metainfo.xml" % APP_ID)],
                        ["validate-tree", self.path("")]):
            with self.subTest(command=command[0]):
                status, output = run(["appstreamcli", command[0], "--no-net"] + command[1:],
                                     check=False)
                self.assertEqual(status, 0, output)
                self.assertNotRegex(output, r"(?m)^[EW]: ")

    def test_entries_agree(self):
        entry = package_files.desktop_entry(self.path("share/applications/%s.desktop" % APP_ID))
        self.assertEqual(entry["Exec"], "VelkorGameEngine")
        self.assertEqual(entry["Icon"], APP_ID)
        metainfo = ElementTree.parse(self.path("share/metainfo/%s.metainfo.xml" % APP_ID))
        self.assertEqual(metainfo.findtext("id"), APP_ID)
        self.assertEqual(metainfo.findtext("launchable"), APP_ID + ".desktop")
        self.assertEqual(metainfo.findtext("provides/binary"), "VelkorGameEngine")
        self.assertEqual([r.get("version") for r in metainfo.iter("release")][:1], [VERSION])
        self.assertEqual((metainfo.findtext("project_license"),
                          metainfo.findtext("metadata_license")), ("MIT", "MIT"))

    def test_window_joins_its_desktop_entry(self):
        """Started where there is no res/, as from a desktop's menu in a home
        folder: the installed icon."""
        entry = package_files.desktop_entry(self.path("share/applications/%s.desktop" % APP_ID))
        wm_class, icon, status, out, err = package_files.run_window(
            self.path("bin/VelkorGameEngine"))
        # The class, which desktops match; the instance name may come from RESOURCE_NAME.
        self.assertIsNotNone(wm_class, "the window has no WM_CLASS")
        self.assertEqual(wm_class[1], entry["StartupWMClass"])
        self.assertEqual((icon, status, out, err),
                         (package_files.png_size(os.path.join(SOURCE, "res", "icon.png")), 0,
                          b"", b""))

    def test_working_directory_icon_comes_first(self):
        """A res/icon.png in the working directory is the icon, a broken one
        too: the installed icon is taken only where there is none."""
        grey = io.BytesIO()
        Image.new("L", (2, 1), 90).save(grey, "PNG")
        for files, icon, err in [({"res/icon.png": grey.getvalue()}, (2, 1), b""),
                                 ({"res/icon.png": b"not an image\n"}, None,
                                  b"Failed to load window icon!\n")]:
            with self.subTest(icon=icon):
                _, got, status, _, got_err = package_files.run_window(
                    self.path("bin/VelkorGameEngine"), files)
                self.assertEqual((got, status, got_err), (icon, 0, err))


class InstallTree(TreeChecks, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._tmp = tempfile.TemporaryDirectory(prefix="velkor-install-")
        cls.destdir = os.path.join(cls._tmp.name, "destdir")
        run(["cmake", "--install", BUILD, "--prefix", "/usr"],
            env=dict(os.environ, DESTDIR=cls.destdir))

    @classmethod
    def tearDownClass(cls):
        cls._tmp.cleanup()

    def test_binary_as_built(self):
        self.assertEqual(read(self.path("bin/VelkorGameEngine")),
                         read(os.path.join(BUILD, "VelkorGameEngine")))


class DebPackage(TreeChecks, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._tmp = tempfile.TemporaryDirectory(prefix="velkor-deb-")
        cls.output = os.path.join(cls._tmp.name, "output")
        cls.deb = make_deb(os.path.join(cls._tmp.name, "cpack"), cls.output)
        cls.destdir = os.path.join(cls._tmp.name, "unpacked")
        if os.path.isfile(cls.deb):
            run(["dpkg-deb", "--extract", cls.deb, cls.destdir])

    @classmethod
    def tearDownClass(cls):
        cls._tmp.cleanup()

    def control(self):
        fields, name = {}, None
        for line in run(["dpkg-deb", "--field", self.deb])[1].splitlines():
            if line.startswith(" "):
                fields[name] += "\n" + line[1:]
            elif line:
                name, value = line.split(":", 1)
                fields[name] = value.strip()
        return fields

    def test_file_name(self):
        self.assertEqual(os.listdir(self.output), [os.path.basename(self.deb)])

    def test_control_fields(self):
        fields = self.control()
        self.assertEqual({k: fields.get(k) for k in ("Package", "Version", "Architecture",
                                                      "Section", "Priority")},
                         {"Package": PACKAGE, "Version": VERSION, "Architecture": "amd64",
                          "Section": "devel", "Priority": "optional"})
        self.assertRegex(fields["Maintainer"], r"^[^<>]+ <[^@<> ]+@[^@<> ]+>$")
        self.assertTrue(fields["Description"].startswith("editor shell of a small game engine\n"))

    def test_dependencies_hold_every_library_loaded(self):
        """dpkg-shlibdeps' part: each library the binary is linked to; and GLFW's
        part: each library it loads."""
        fields = self.control()
        named = {field: {re.sub(r"[ (].*", "", name.strip())
                         for name in fields.get(field, "").split(",")}
                 for field in ("Depends", "Recommends")}
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+)\]",
                            run(["readelf", "--dynamic", self.path("bin/VelkorGameEngine")])[1])
        self.assertIn("libc.so.6", needed)
        for library, field in [(n, "Depends") for n in needed] + GLFW_LOADS:
            with self.subTest(library=library):
                packages = owners(library)
                self.assertTrue(packages & named[field] or packages & named["Depends"],
                                "%s (in %s) is in neither field: %s" % (library, packages, named))

    def test_recommends_the_fonts_behind_the_default_one(self):
        recommended = {re.sub(r"[ (].*", "", name.strip())
                       for name in self.control().get("Recommends", "").split(",")}
        for font in ("fonts-dejavu-core", "fonts-noto-cjk", "fonts-noto-color-emoji"):
            self.assertIn(font, recommended)

    def test_contents_owned_by_root(self):
        listing = run(["dpkg-deb", "--contents", self.deb])[1].splitlines()
        self.assertTrue(listing)
        for line in listing:
            self.assertEqual(line.split()[1], "root/root", line)

    def test_lintian(self):
        # Every tag, the informational and pedantic ones too, the hardening ones among them.
        status, output = run(["lintian", "--allow-root", "--fail-on", "error,warning,info,pedantic",
                              "-I", "--pedantic", self.deb], check=False)
        self.assertEqual((status, output), (0, ""))

    def test_hardened(self):
        # Control flow protection left out: Debian 12's C library has none in the code that
        # starts a program.
        self.assertEqual(run(["hardening-check", "--quiet", "--nocfprotection",
                              self.path("bin/VelkorGameEngine")], check=False), (0, ""))

    def test_reproducible(self):
        """Every member at the source's time, and a package made again the
        same bytes."""
        data = read(self.deb)
        self.assertEqual(data[:8], b"!<arch>\n")
        offset, members = 8, {}
        while offset < len(data):
            header = data[offset:offset + 60]
            name, size = header[:16].decode().strip().rstrip("/"), int(header[48:58])
            self.assertEqual(int(header[16:28]), SOURCE_DATE_EPOCH, name)
            members[name] = data[offset + 60:offset + 60 + size]
            offset += 60 + size + size % 2
        for name in ("control.tar.gz", "data.tar.gz"):
            with tarfile.open(fileobj=io.BytesIO(members[name])) as tar:
                times = {member.name: member.mtime for member in tar.getmembers()}
            with self.subTest(name=name):
                self.assertEqual({t for t in times.values()}, {SOURCE_DATE_EPOCH}, times)
        again = make_deb(os.path.join(self._tmp.name, "cpack again"),
                         os.path.join(self._tmp.name, "output again"))
        self.assertTrue(read(again) == data, "a second package differs")


def make_deb(build, output):
    """Makes the Debian package as scripts/package.sh does: the path of the .deb."""
    package_files.make_package(BUILD, "DEB", build, output)
    return os.path.join(output, "%s_%s_amd64.deb" % (PACKAGE, VERSION))


def owners(soname):
    """The packages installed here that hold library `soname` for this machine's
    architecture."""
    status, output = run(["dpkg", "--search", "*/" + soname], check=False)
    arch_dir = "/%s/" % run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"])[1].strip()
    found = set()
    for line in output.splitlines() if status == 0 else []:
        packages, path = line.split(": ", 1)
        if arch_dir in path and os.path.basename(path) == soname:
            found.update(p.split(":")[0] for p in packages.split(", "))
    if not found:
        raise AssertionError("no package here holds " + soname)
    return found


def main():
    global BUILD, SOURCE, APP_ID, PACKAGE, VERSION
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    BUILD, SOURCE = (os.path.abspath(p) for p in sys.argv[1:3])
    APP_ID, PACKAGE, VERSION = sys.argv[3:6]
    unittest.main(argv=[sys.argv[0]] + sys.argv[6:], verbosity=2)


if __name__ == "__main__":
    main()
