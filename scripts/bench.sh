#!/usr/bin/env bash
# Sets up, builds the editor and its benchmarks, runs them all and prints one
# table: each figure beside its yardstick, the ratio, the bar and the result;
# exits non-zero when a bar is missed.
# Takes a few minutes; it needs about 2 GiB of free disk space in $TMPDIR.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# The editors it is measured beside (bench/peers.py), from the package archive.
velkor_install_packages mousepad featherpad geany
VELKOR_BUILD_LOG="$VELKOR_BUILD/build.log" velkor_build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELKOR_SANITIZE=OFF -DVELKOR_BUILD_TESTS=OFF -DVELKOR_BUILD_BENCHMARKS=ON
status=0
/usr/bin/python3 -B "$VELKOR_ROOT/bench/report.py" --build "$VELKOR_BUILD" "$@" || status=$?
/usr/bin/python3 -B "$VELKOR_ROOT/bench/peers.py" --build "$VELKOR_BUILD" || status=$?
exit "$status"
