"""What every part of the window tests' harness shares: waiting for an
outcome with a deadline, never for a fixed time, and child processes that
end with the harness."""

import ctypes
import os
import signal
import subprocess
import time

# Generous: llvmpipe under a parallel ctest run can be slow to start, and a
# Wine start slower still.
DEADLINE = 60.0


class HarnessError(AssertionError):
    pass


def status_bytes(pid, figure):
    """One of the process's figures in /proc/PID/status ("VmSize:", "VmRSS:"),
    in bytes."""
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(figure):
                return int(line.split()[1]) * 1024
    raise HarnessError("no %s for process %d" % (figure, pid))


def end_process(proc, grace=10):
    """Ends a server the harness started: asked to end, then killed if it
    has not after `grace` seconds."""
    if proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def die_with_parent():
    # A harness killed by a ctest timeout takes Xvfb and the program with it.
    ctypes.CDLL(None).prctl(1, signal.SIGKILL)  # libc's prctl(PR_SET_PDEATHSIG)


def wait_until(what, predicate, deadline=DEADLINE, interval=0.01):
    """Polls predicate until it returns a true value, which is returned."""
    end = time.monotonic() + deadline
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise HarnessError("timed out waiting for " + what)
        time.sleep(interval)


def clean_env(display=None):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    if display is not None:
        env["DISPLAY"] = display
    return env


# What the sanitizers read, which an editor started with an environment of the
# harness's own (as under sway) is handed too.
_SANITIZER_VARIABLES = ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS")


def sanitizer_env():
    """The environment the editor of a sanitized build needs beyond the
    test's: the sanitizers' options, and the library that keeps the system's
    libraries loaded until its leak check at exit (VELKOR_EDITOR_PRELOAD),
    preloaded into the editor alone, not into the servers or Python."""
    env = {k: os.environ[k] for k in _SANITIZER_VARIABLES if k in os.environ}
    preload = os.environ.get("VELKOR_EDITOR_PRELOAD")
    if preload:
        env["LD_PRELOAD"] = preload
    return env
