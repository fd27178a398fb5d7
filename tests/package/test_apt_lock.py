#!/usr/bin/python3 -B
"""scripts/lib.sh's apt-get while another program holds the package lock: it
waits for the lock, saying so once, and goes on once it is free; it gives up
with apt's own message after VELKOR_APT_LOCK_WAIT seconds. apt-get runs for
real, on an administrative folder of the test's own (a copy of dpkg's status,
whose locks are beside it), installing a package that is installed already.

    python3 -B test_apt_lock.py SOURCE [unittest arguments]
"""

import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

SOURCE = None
WAITING = b"Waiting for the package lock, which another program holds (up to %ds)\n"


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("apt-get"), "apt-get as root")
class AptLock(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="velkor-apt-lock-")
        self.admin = os.path.join(self.tmp.name, "dpkg")
        os.makedirs(os.path.join(self.tmp.name, "cache", "archives", "partial"))
        os.makedirs(self.admin)
        shutil.copy("/var/lib/dpkg/status", os.path.join(self.admin, "status"))

    def tearDown(self):
        self.tmp.cleanup()

    def apt_get(self, hold, wait):
        """Runs velkor_apt_get while the lock is held for `hold` seconds (None:
        not at all): (exit status, stdout, stderr)."""
        lock = open(os.path.join(self.admin, "lock-frontend"), "w")
        self.addCleanup(lock.close)
        if hold is not None:
            fcntl.lockf(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            release = threading.Timer(hold, fcntl.lockf, (lock, fcntl.LOCK_UN))
            release.start()
            self.addCleanup(release.cancel)
        script = ('source "$1/scripts/lib.sh"; velkor_apt_get "$2/apt.log" '
                  '-o Dir::State::status="$2/dpkg/status" -o Dir::Cache="$2/cache" '
                  'install -y --no-install-recommends dpkg-dev')
        done = subprocess.run(["bash", "-c", script, "bash", SOURCE, self.tmp.name],
                              env=dict(os.environ, VELKOR_APT_LOCK_WAIT=str(wait)),
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        return done.returncode, done.stdout, done.stderr

    def test_waits_for_the_lock(self):
        # (seconds the lock is held, seconds the script waits, exit status, what it says)
        for hold, wait, status, says in [
                (None, 20, 0, b""),
                (5, 60, 0, WAITING % 60),
                (60, 4, 100, WAITING % 4)]:
            with self.subTest(hold=hold, wait=wait):
                got_status, out, err = self.apt_get(hold, wait)
                self.assertEqual((got_status, out), (status, says), err)
                if status:
                    self.assertIn(b"Could not get lock", err)


def main():
    global SOURCE
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    SOURCE = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)


if __name__ == "__main__":
    main()
