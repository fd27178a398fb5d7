#!/usr/bin/env bash
# Sets up, builds and starts the editor in the current directory. The build's
# output goes to build/build.log, shown only if the build fails.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

velkor_install_packages
VELKOR_BUILD_LOG="$VELKOR_BUILD/build.log" velkor_build \
  -DVELKOR_BUILD_TESTS=OFF -DVELKOR_BUILD_BENCHMARKS=OFF
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: the editor needs one; start it from a desktop session or under xvfb-run."
fi
exec "$VELKOR_BUILD/VelkorGameEngine"
