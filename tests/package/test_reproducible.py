#!/usr/bin/python3 -B
"""scripts/package.sh run in two clones of the repository's last commit, at
paths of different lengths: the .deb and the zip are the same bytes, and
their files take the commit's time. The clones share this repository's .deps/
(read only), so nothing is fetched again; each builds both lines in full.

    python3 -B test_reproducible.py SOURCE [unittest arguments]
"""

import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = None


def run(command, cwd=None, env=None):
    done = subprocess.run(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=3600)
    output = done.stdout.decode(errors="replace")
    if done.returncode != 0:
        raise AssertionError("%s exited with %d:\n%s" % (" ".join(command), done.returncode, output))
    return output


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Reproducible(unittest.TestCase):
    def test_two_folders_make_the_same_packages(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("SOURCE_DATE_EPOCH", "VELKOR_BUILD", "VELKOR_BUILD_WINDOWS", "DISPLAY")}
        with tempfile.TemporaryDirectory(prefix="velkor-reproducible-") as tmp:
            packages = []
            for name in ("a", "a second clone"):
                clone = os.path.join(tmp, name)
                run(["git", "clone", "--quiet", "--no-hardlinks", SOURCE, clone])
                os.symlink(os.path.realpath(os.path.join(SOURCE, ".deps")),
                           os.path.join(clone, ".deps"))
                run([os.path.join(clone, "scripts", "package.sh")], cwd=clone, env=env)
                dist = os.path.join(clone, "dist")
                packages.append({n: read(os.path.join(dist, n)) for n in os.listdir(dist)})
            commit_time = int(run(["git", "-C", SOURCE, "log", "-1", "--format=%ct"]))
        names = sorted(packages[0], key=lambda name: name.rsplit(".", 1)[1])
        self.assertEqual([n.rsplit(".", 1)[1] for n in names], ["deb", "zip"])
        self.assertEqual(sorted(packages[1]), sorted(names))
        for name in names:
            with self.subTest(name=name):
                self.assertTrue(packages[0][name] == packages[1][name], name + " differs")
        # The .deb's first member, as ar keeps it: its time at bytes 16 to 27 of its header.
        deb = packages[0][names[0]]
        self.assertEqual(int(deb[8 + 16:8 + 28]), commit_time)


def main():
    global SOURCE
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    SOURCE = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)


if __name__ == "__main__":
    main()
