#!/usr/bin/python3 -B
"""The Windows zip CPack makes, unpacked into an empty folder whose name has
a space and a letter beyond ASCII: the files it holds, their line ends and
times, and its .exe's header and resources (icon, version information,
manifest) as mingw-w64's objdump and windres read them back. It stays
unpacked there, with the build's Wine prefix beside the .exe, for the window
tests to run against that .exe.

    python3 -B test_zip.py BUILD SOURCE ZIP_NAME VERSION UNPACK_DIR [unittest arguments]
"""

import os
import re
import shutil
import sys
import time
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile

import package_files
from package_files import read, run

BUILD = SOURCE = ZIP_NAME = VERSION = UNPACK_DIR = None
TRIPLE = "x86_64-w64-mingw32"
# The Windows versions the manifest names: 10 and 11, 8.1, 8, 7.
SUPPORTED_OS = {"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
                "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"}


class WindowsZip(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(UNPACK_DIR, ignore_errors=True)
        cpack = os.path.join(os.path.dirname(UNPACK_DIR), "cpack")
        shutil.rmtree(cpack, ignore_errors=True)
        package_files.make_package(BUILD, "ZIP", cpack, os.path.join(cpack, "output"))
        cls.cpack = cpack
        cls.zip = os.path.join(cpack, "output", ZIP_NAME + ".zip")
        os.makedirs(UNPACK_DIR)
        with zipfile.ZipFile(cls.zip) as archive:
            archive.extractall(UNPACK_DIR)
        cls.unpacked = package_files.tree_files(UNPACK_DIR)
        cls.folder = os.path.join(UNPACK_DIR, ZIP_NAME)
        cls.exe = os.path.join(cls.folder, "VelkorGameEngine.exe")
        # The Wine prefix the window tests run the .exe in: the build's own, not the zip's.
        if os.path.isdir(cls.folder):
            os.symlink(os.path.join(BUILD, "wine-prefix"), os.path.join(cls.folder, "wine-prefix"))

    def test_files(self):
        self.assertEqual(os.listdir(os.path.dirname(self.zip)), [ZIP_NAME + ".zip"])
        self.assertEqual(self.unpacked, [ZIP_NAME + "/" + name for name in [
            "LICENSE.txt", "NOTICES.txt", "README.txt", "VelkorGameEngine.exe",
            "docs/user-guide.md", "res/icon.png"]])

    def test_copies_of_the_sources(self):
        for name in ("docs/user-guide.md", "res/icon.png"):
            with self.subTest(name=name):
                self.assertEqual(read(os.path.join(self.folder, name)),
                                 read(os.path.join(SOURCE, name)))
        self.assertEqual(read(os.path.join(self.folder, "LICENSE.txt")),
                         read(os.path.join(SOURCE, "LICENSE")).replace(b"\n", b"\r\n"))
        self.assertEqual(read(self.exe)[:2], b"MZ")

    def test_text_files_have_windows_line_ends(self):
        for name in ("LICENSE.txt", "NOTICES.txt", "README.txt"):
            with self.subTest(name=name):
                data = read(os.path.join(self.folder, name))
                self.assertTrue(data.endswith(b"\r\n"))
                self.assertEqual(data.count(b"\n"), data.count(b"\r\n"))
                self.assertEqual(data.count(b"\r"), data.count(b"\r\n"))
        readme = read(os.path.join(self.folder, "README.txt")).decode()
        self.assertEqual(readme.splitlines()[0], "VelkorGameEngine %s for 64-bit Windows" % VERSION)
        for words in ("VelkorGameEngine.exe", "%LOCALAPPDATA%\\VelkorGameEngine\\recovery\\",
                      "LICENSE.txt", "NOTICES.txt"):
            self.assertIn(words, readme)

    def test_notices(self):
        package_files.check_notices(self, os.path.join(self.folder, "NOTICES.txt"),
                                    package_files.WINDOWS_NOTICES)

    def test_reproducible(self):
        """Every entry at the source's time, and a zip made again the same
        bytes."""
        with zipfile.ZipFile(self.zip) as archive:
            times = {info.filename: info.date_time for info in archive.infolist()}
        self.assertEqual(set(times.values()),
                         {time.localtime(package_files.SOURCE_DATE_EPOCH)[:6]}, times)
        again = os.path.join(self.cpack, "again")
        package_files.make_package(BUILD, "ZIP", os.path.join(again, "cpack"),
                                   os.path.join(again, "output"))
        self.assertTrue(read(os.path.join(again, "output", ZIP_NAME + ".zip")) == read(self.zip),
                        "a second zip differs")

    def test_exe_header(self):
        """A console program with ASLR (high-entropy addresses) and DEP, and
        the source's time as its own."""
        header = run([TRIPLE + "-objdump", "-p", self.exe])[1]
        header = header[:header.index("\nThe Data Directory")]
        self.assertRegex(header, r"(?m)^Subsystem\s+00000003\s+\(Windows CUI\)$")
        flags = re.search(r"(?m)^DllCharacteristics\s+\w+\n((?:\t+\S+\n)+)", header)
        self.assertIsNotNone(flags, header)
        self.assertTrue({"HIGH_ENTROPY_VA", "DYNAMIC_BASE", "NX_COMPAT"} <= set(flags[1].split()),
                        flags[1])
        self.assertIn("\nTime/Date\t\t%s\n" % time.ctime(package_files.SOURCE_DATE_EPOCH), header)

    def test_exe_resources(self):
        rc = run([TRIPLE + "-windres", "-i", self.exe, "-O", "rc"])[1]
        # The icon at 16, 32, 48 and 256 pixels (0 stands for 256).
        sides = re.findall(r'"\\(\d+)\\\1\\000\\000", 1, 32,', rc)
        self.assertEqual(sorted(int(side, 8) or 256 for side in sides), [16, 32, 48, 256])
        major, minor, patch = VERSION.split(".")
        self.assertIn(" PRODUCTVERSION %s, %s, %s, 0\n" % (major, minor, patch), rc)
        for key, value in [("FileVersion", VERSION), ("ProductVersion", VERSION),
                           ("ProductName", "VelkorGameEngine"),
                           ("OriginalFilename", "VelkorGameEngine.exe")]:
            self.assertIn('VALUE "%s", "%s"\n' % (key, value), rc)
        self.assertIn("\n1 24 /* RT_MANIFEST */\n", rc)
        # The manifest as the .exe holds it, read from its bytes.
        exe = read(self.exe)
        start = exe.index(b"<?xml")
        manifest = ElementTree.fromstring(exe[start:exe.index(b"</assembly>", start) + 11])
        settings = {element.tag.split("}")[1]: element.text
                    for element in manifest.iter() if "WindowsSettings" in element.tag}
        self.assertEqual(settings["dpiAwareness"].split(",")[0], "PerMonitorV2")
        self.assertEqual(settings["activeCodePage"], "UTF-8")
        self.assertEqual({e.get("Id") for e in manifest.iter()
                          if e.tag.endswith("}supportedOS")}, SUPPORTED_OS)


def main():
    global BUILD, SOURCE, ZIP_NAME, VERSION, UNPACK_DIR
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    BUILD, SOURCE = (os.path.abspath(p) for p in sys.argv[1:3])
    ZIP_NAME, VERSION, UNPACK_DIR = sys.argv[3], sys.argv[4], os.path.abspath(sys.argv[5])
    unittest.main(argv=[sys.argv[0]] + sys.argv[6:], verbosity=2)


if __name__ == "__main__":
    main()
