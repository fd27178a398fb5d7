#!/usr/bin/env bash
# Runs a Windows program under Wine in the given prefix, which is made on first
# use; with no program, only makes the prefix. The Windows build's test emulator.
# Usage: wine.sh PREFIX [PROGRAM [ARGUMENT...]]
set -euo pipefail
prefix="$1"
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all

# Tests run in parallel on one prefix: one of them makes it, the others wait.
# Its making reports on stderr, which must stay the program's own.
mkdir -p "$(dirname "$prefix")"
(
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    # No display and no Mono or Gecko, so that no dialog waits for an answer.
    # The registry is on disk once the prefix's wineserver has ended.
    if ! { env -u DISPLAY WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init &&
      wineserver --wait; } >"$prefix.log" 2>&1; then
      cat "$prefix.log" >&2
      exit 1
    fi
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
