#!/usr/bin/env bash
# Runs a Windows program under Wine in the given prefix, which is made on first
# use; with no program, only makes the prefix. The Windows build's test emulator.
# Usage: wine.sh PREFIX [PROGRAM [ARGUMENT...]]
#        wine.sh --session PREFIX    makes a session, prints its folder
#        wine.sh --end-session SESSION
# A prefix's Wine session keeps the display it began with: while programs
# started without DISPLAY keep it going, a program there can open no window.
# So a program that must open its window on a display of its own (the window
# tests, each on its own Xvfb) runs in a session: a prefix with a Wine server
# of its own, made from PREFIX in a moment, run as a prefix, then ended.
set -euo pipefail
# No Mono or Gecko, so that no installer asks.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# Makes prefix $1 unless it is there. Tests run in parallel on one prefix: one
# of them does this, the others wait. With a program to come, also starts the
# prefix's server.
prepare_prefix() {
  local prefix="$1" program_follows="$2"
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
      # No display, so that no dialog waits for an answer. The registry is on
      # disk once the prefix's wineserver has ended.
      if ! { env -u DISPLAY WINEPREFIX="$prefix" wineboot --init &&
        WINEPREFIX="$prefix" wineserver --wait; } >"$prefix.log" 2>&1 9>&-; then
        cat "$prefix.log" >&2
        exit 1
      fi
    fi
    # The prefix's server and its service processes outlive the program that
    # starts them and keep its output open. Started here, apart from any
    # program's output, they make no one who waits for the end of that output
    # (CTest, the window tests) wait for them too; they end a few seconds after
    # the last program.
    [ "$program_follows" = yes ] || exit 0
    if WINEPREFIX="$prefix" wineserver -p3 </dev/null >/dev/null 2>&1 9>&-; then
      WINEPREFIX="$prefix" wineboot </dev/null >/dev/null 2>&1 9>&-
    fi
  ) 9>"$prefix.lock"
}

# A session copies the registry and shares drive_c, which nothing here writes
# to. "wineserver" names the folder of the server sockets: copied, sessions
# share the prefix's and each leaves only its own server's entry, which
# end_session removes.
make_session() {
  local prefix="$1" session name
  prepare_prefix "$prefix" no
  session="$(mktemp -d "${TMPDIR:-/tmp}/velkor-wine-XXXXXX")"
  for name in system.reg user.reg userdef.reg .update-timestamp wineserver; do
    if [ -e "$prefix/$name" ]; then
      cp -p "$prefix/$name" "$session/"
    fi
  done
  ln -s "$prefix/drive_c" "$session/drive_c"
  mkdir "$session/dosdevices"
  ln -s ../drive_c "$session/dosdevices/c:"
  ln -s / "$session/dosdevices/z:"
  echo "$session"
}

# Ends the session's server and removes the session with its server's sockets.
end_session() {
  local session="$1" sockets server tmp
  WINEPREFIX="$session" wineserver -k </dev/null >/dev/null 2>&1 || true
  if [ -r "$session/wineserver" ]; then
    sockets="$(cat "$session/wineserver")"
    # The server's folder is named after the prefix's device and inode.
    server="$(printf 'server-%s-%x' "$(stat -c %D "$session")" "$(stat -c %i "$session")")"
    if [ -n "$sockets" ]; then
      for tmp in /tmp "${TMPDIR:-/tmp}"; do
        rm -rf "${tmp:?}/$sockets/$server"
      done
    fi
  fi
  rm -rf "$session" "$session.lock"
}

case "${1:-}" in
--session)
  make_session "$(realpath -m "$2")"
  exit 0
  ;;
--end-session)
  end_session "$(realpath -m "$2")"
  exit 0
  ;;
esac

prefix="$(realpath -m "$1")"
shift
if [ $# -eq 0 ]; then
  prepare_prefix "$prefix" no
  exit 0
fi
prepare_prefix "$prefix" yes
export WINEPREFIX="$prefix"

# GoogleTest's test list comes back in CRLF lines, which CTest's test
# discovery would take as part of the names.
for argument in "$@"; do
  if [ "$argument" = --gtest_list_tests ]; then
    wine "$@" | tr -d '\r'
    exit 0
  fi
done
exec wine "$@"
