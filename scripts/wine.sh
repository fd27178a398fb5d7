#!/usr/bin/env bash
# Runs a Windows program under Wine in the given prefix, which is made on first
# use; with no program, only makes the prefix. The Windows build's test emulator.
# Usage: wine.sh PREFIX [PROGRAM [ARGUMENT...]]
# A prefix's Wine session keeps the display it began with: while programs
# started without DISPLAY keep it going, a program there can open no window.
set -euo pipefail
prefix="$(realpath -m "$1")"
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all

mkdir -p "$(dirname "$prefix")"
# Tests run in parallel on one prefix: one of them does this, the others wait.
(
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    # No display and no Mono or Gecko, so that no dialog waits for an answer.
    # The registry is on disk once the prefix's wineserver has ended.
    if ! { env -u DISPLAY WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init &&
      wineserver --wait; } >"$prefix.log" 2>&1 9>&-; then
      cat "$prefix.log" >&2
      exit 1
    fi
  fi
  # The prefix's server and its service processes outlive the program that
  # starts them and keep its output open. Started here, apart from any
  # program's output, they make no one who waits for the end of that output
  # (CTest, the window tests) wait for them too; they end a few seconds after
  # the last program.
  [ $# -eq 0 ] && exit 0
  if wineserver -p3 </dev/null >/dev/null 2>&1 9>&-; then
    wineboot </dev/null >/dev/null 2>&1 9>&-
  fi
) 9>"$prefix.lock"
[ $# -eq 0 ] && exit 0

# GoogleTest's test list comes back in CRLF lines, which CTest's test
# discovery would take as part of the names.
for argument in "$@"; do
  if [ "$argument" = --gtest_list_tests ]; then
    wine "$@" | tr -d '\r'
    exit 0
  fi
done
exec wine "$@"
