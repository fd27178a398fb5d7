#!/usr/bin/python3 -B
"""The Windows zip CPack makes, unpacked into an empty folder whose name has
a space and a letter beyond ASCII: the files it holds. It stays unpacked
there, with the build's Wine prefix beside the .exe, for the window tests to
run against that .exe.

    python3 -B test_zip.py BUILD SOURCE ZIP_NAME UNPACK_DIR [unittest arguments]
"""

import os
import shutil
import sys
import unittest
import zipfile

import package_files
from package_files import read, run

BUILD = SOURCE = ZIP_NAME = UNPACK_DIR = None


class WindowsZip(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(UNPACK_DIR, ignore_errors=True)
        cpack = os.path.join(os.path.dirname(UNPACK_DIR), "cpack")
        shutil.rmtree(cpack, ignore_errors=True)
        run(["cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-G", "ZIP",
             "-B", cpack, "-D", "CPACK_OUTPUT_FILE_PREFIX=" + os.path.join(cpack, "output")])
        cls.zip = os.path.join(cpack, "output", ZIP_NAME + ".zip")
        os.makedirs(UNPACK_DIR)
        with zipfile.ZipFile(cls.zip) as archive:
            archive.extractall(UNPACK_DIR)
        cls.unpacked = package_files.tree_files(UNPACK_DIR)
        cls.folder = os.path.join(UNPACK_DIR, ZIP_NAME)
        # The Wine prefix the window tests run the .exe in: the build's own, not the zip's.
        if os.path.isdir(cls.folder):
            os.symlink(os.path.join(BUILD, "wine-prefix"), os.path.join(cls.folder, "wine-prefix"))

    def test_files(self):
        self.assertEqual(os.listdir(os.path.dirname(self.zip)), [ZIP_NAME + ".zip"])
        self.assertEqual(self.unpacked, [ZIP_NAME + "/" + name for name in [
            "NOTICES.txt", "README.md", "VelkorGameEngine.exe", "docs/screenshot.png",
            "docs/user-guide.md", "res/icon.png"]])

    def test_copies_of_the_sources(self):
        for name in ("README.md", "docs/screenshot.png", "docs/user-guide.md", "res/icon.png"):
            with self.subTest(name=name):
                self.assertEqual(read(os.path.join(self.folder, name)),
                                 read(os.path.join(SOURCE, name)))
        self.assertEqual(read(os.path.join(self.folder, "VelkorGameEngine.exe"))[:2], b"MZ")

    def test_notices(self):
        package_files.check_notices(self, os.path.join(self.folder, "NOTICES.txt"),
                                    package_files.WINDOWS_NOTICES)


def main():
    global BUILD, SOURCE, ZIP_NAME, UNPACK_DIR
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    BUILD, SOURCE = (os.path.abspath(p) for p in sys.argv[1:3])
    ZIP_NAME, UNPACK_DIR = sys.argv[3], os.path.abspath(sys.argv[4])
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:], verbosity=2)


if __name__ == "__main__":
    main()
