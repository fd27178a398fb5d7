"""Starting the editor's binary, and reading what it writes as text.

A binary whose name ends in .exe is the Windows build: scripts/wine.sh runs
it under Wine, each run in a session of its own made from the prefix beside
the binary, and its console lines, like all it writes in text mode, end in
CRLF.

Every run gets a per-user state folder of its own, where the editor keeps its
recovery copies, unless it is given one to share with other runs.
"""

import os
import secrets
import shutil
import subprocess
import tempfile

from harness import DEADLINE, HarnessError, clean_env, die_with_parent, sanitizer_env

# exit(-1) reaches the parent as 255, from Linux and from Wine alike.
EXIT_FAILED = 255

_WINE_SH = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                        "scripts", "wine.sh")


def is_windows(binary):
    return binary.lower().endswith(".exe")


def _wine_sh(*args):
    """What scripts/wine.sh prints, run without a display."""
    with tempfile.TemporaryFile() as err:
        done = subprocess.run([_WINE_SH, *args], env=clean_env(), stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=err, timeout=300)
        if done.returncode != 0:
            err.seek(0)
            raise HarnessError("wine.sh %s failed:\n%s"
                               % (" ".join(args), err.read().decode(errors="replace")))
    return done.stdout.decode().strip()


def _wine_session(binary):
    """A Wine prefix for one run, with a Wine server of its own: Wine's
    desktop takes the display of the first program of its server, so runs on
    other displays, or on none, must not share one. Made from the binary's
    own prefix, which the build's test programs run in."""
    return _wine_sh("--session", os.path.join(os.path.dirname(os.path.abspath(binary)),
                                              "wine-prefix"))


def _link_fonts(folder, fonts):
    """Makes `folder` and links each of the font files `fonts` into it."""
    os.mkdir(folder)
    for font in fonts:
        os.symlink(font, os.path.join(folder, os.path.basename(font)))


def _own_fonts_folder(session, fonts):
    """Gives the session a Windows fonts folder of its own that holds only
    `fonts`: its C: drive becomes a folder of links to the prefix's, but for
    its Windows folder, whose Fonts folder is made anew."""
    drive = os.path.join(session, "drive_c")
    shared = os.path.realpath(drive)
    os.remove(drive)
    for folder, shared_folder, own in ((drive, shared, "windows"),
                                       (os.path.join(drive, "windows"),
                                        os.path.join(shared, "windows"), "Fonts")):
        os.mkdir(folder)
        for name in os.listdir(shared_folder):
            if name.lower() != own.lower():
                os.symlink(os.path.join(shared_folder, name), os.path.join(folder, name))
    _link_fonts(os.path.join(drive, "windows", "Fonts"), fonts)


def _own_fontconfig(folder, fonts):
    """A fontconfig configuration in `folder` whose only fonts are `fonts`,
    with a cache of its own; its file, for FONTCONFIG_FILE."""
    fonts_folder = os.path.join(folder, "fonts")
    _link_fonts(fonts_folder, fonts)
    config = os.path.join(folder, "fonts.conf")
    with open(config, "w") as f:
        f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n'
                "<fontconfig><dir>%s</dir><cachedir>%s</cachedir></fontconfig>\n"
                % (fonts_folder, os.path.join(folder, "cache")))
    return config


class StateFolder:
    """A per-user state folder for runs of the binary, removed by cleanup().
    Natively it is XDG_STATE_HOME. Under Wine it is the LOCALAPPDATA of a
    Windows user of its own: Wine takes the user's profile from USER and sets
    LOCALAPPDATA from it over any value the environment gives."""

    def __init__(self, binary):
        self._tmp = None
        if is_windows(binary):
            user = "velkor-" + secrets.token_hex(6)
            self._profile = os.path.join(os.path.dirname(os.path.abspath(binary)), "wine-prefix",
                                         "drive_c", "users", user)
            self.path = os.path.join(self._profile, "AppData", "Local")
            self.env = {"USER": user}
        else:
            self._tmp = tempfile.TemporaryDirectory(prefix="velkor-state-")
            self.path = self._tmp.name
            self.env = {"XDG_STATE_HOME": self.path}

    def recovery(self):
        """The folder of the editor's recovery copies."""
        return os.path.join(self.path, "VelkorGameEngine", "recovery")

    def cleanup(self):
        if self._tmp:
            self._tmp.cleanup()
        else:
            shutil.rmtree(self._profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.cleanup()


def launch(binary, cwd, display, extra_env=None, fonts=None, state=None, **popen_args):
    """Starts the binary in `cwd` on `display` (None: no DISPLAY at all),
    with the system's fonts, or with only the font files `fonts` (a list)
    where it looks for them: fontconfig's configuration, or under Wine the
    Windows fonts folder; and with the StateFolder `state`, or else one of its
    own (proc.state). Once it has ended, `finish` must clean up after it."""
    env = clean_env(display)
    command = [binary]
    session = None
    fonts_dir = None
    own_state = state is None
    if own_state:
        state = StateFolder(binary)
    if is_windows(binary):
        session = _wine_session(binary)
        command = [_WINE_SH, session, binary]
    else:
        env.update(sanitizer_env())
    env.update(state.env)
    env.update(extra_env or {})
    try:
        if fonts is not None and session:
            _own_fonts_folder(session, fonts)
        elif fonts is not None:
            fonts_dir = tempfile.mkdtemp(prefix="velkor-fonts-")
            env["FONTCONFIG_FILE"] = _own_fontconfig(fonts_dir, fonts)
        proc = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                preexec_fn=die_with_parent, **popen_args)
    except BaseException:
        if session:
            _wine_sh("--end-session", session)
        if fonts_dir:
            shutil.rmtree(fonts_dir)
        if own_state:
            state.cleanup()
        raise
    proc.wine_session = session
    proc.fonts_dir = fonts_dir
    proc.state = state
    proc.own_state = own_state
    return proc


def finish(proc):
    """Kills the program if it still runs, ends its Wine session and removes
    its own state folder."""
    if proc.poll() is None:
        proc.kill()
        proc.wait()
    if proc.wine_session:
        _wine_sh("--end-session", proc.wine_session)
        proc.wine_session = None
    if proc.fonts_dir:
        shutil.rmtree(proc.fonts_dir)
        proc.fonts_dir = None
    if proc.own_state:
        proc.state.cleanup()
        proc.own_state = False


def text_lines(raw, crlf, finished=True):
    """Text the program wrote in its platform's text mode (console lines, and
    what Dear ImGui writes as text), with its line ends made LF where CRLF is
    the platform's (`crlf`); there a bare LF fails, and elsewhere every CR is
    kept, so that it fails the comparison. While the program still writes, a
    trailing CR may be the first half of a line end and is held back."""
    if not crlf:
        return raw
    if not finished and raw.endswith(b"\r"):
        raw = raw[:-1]
    lines = raw.split(b"\r\n")
    if any(b"\n" in line for line in lines):
        raise HarnessError("a line without CR in Windows text: %r" % raw)
    return b"\n".join(lines)


def run(binary, cwd, display, extra_env=None, state=None):
    """Runs the binary to its end: (exit status, stdout, stderr)."""
    # Files, not pipes: Wine's server inherits them and outlives the program.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        proc = launch(binary, cwd, display, extra_env, state=state, stdout=out, stderr=err)
        try:
            proc.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            raise HarnessError("the program did not exit") from None
        finally:
            finish(proc)
        crlf = is_windows(binary)
        out.seek(0)
        err.seek(0)
        return proc.returncode, text_lines(out.read(), crlf), text_lines(err.read(), crlf)
