#!/usr/bin/env bash
# Sets up, builds and starts the editor in the current directory.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

velkor_install_packages
velkor_build -DVELKOR_BUILD_TESTS=OFF -DVELKOR_BUILD_BENCHMARKS=OFF
exec "$VELKOR_BUILD/VelkorGameEngine"
