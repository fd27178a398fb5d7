#!/usr/bin/env bash
# Sets up, builds everything and runs the whole test suite, the real-window
# tests included, then the component tests again under ASan and UBSan.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

velkor_install_packages
velkor_build -DVELKOR_BUILD_TESTS=ON -DVELKOR_BUILD_BENCHMARKS=ON
ctest --test-dir "$VELKOR_BUILD" --output-on-failure --parallel "$(nproc)"

# Sanitizers: the component tests only; the real-window tests need no second run.
sanitized="$VELKOR_BUILD-sanitize"
cmake -S "$VELKOR_ROOT" -B "$sanitized" -DCMAKE_BUILD_TYPE=Debug \
  -DVELKOR_BUILD_TESTS=ON -DVELKOR_BUILD_BENCHMARKS=OFF -DVELKOR_SANITIZE=ON
cmake --build "$sanitized" --parallel "$(nproc)" --target component_tests engine_tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$sanitized" --output-on-failure -L component

# Windows: the cross-build, its test programs run under Wine through CTest's
# emulator. They need no display, so none is handed to them.
"$VELKOR_ROOT/scripts/build-windows.sh"
env -u DISPLAY ctest --test-dir "${VELKOR_BUILD_WINDOWS:-$VELKOR_ROOT/build-windows}" \
  --output-on-failure --parallel "$(nproc)" -L 'component|imports'
