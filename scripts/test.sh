#!/usr/bin/env bash
# Sets up, builds everything and runs the whole test suite on the default line
# (GLFW and Dear ImGui from source): component, engine and real-window tests,
# then the component tests again under ASan and UBSan. Then the component and
# real-window tests once more on Debian 12's packaged line, and then on the
# Windows build under Wine, with its component and engine tests.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

velkor_install_packages

echo "== Default line"
velkor_build -DVELKOR_BUILD_TESTS=ON -DVELKOR_BUILD_BENCHMARKS=ON
ctest --test-dir "$VELKOR_BUILD" --output-on-failure --parallel "$(nproc)"

echo "== Default line, under ASan and UBSan"
# The component tests only; the real-window tests need no second run.
VELKOR_BUILD="$VELKOR_BUILD-sanitize" velkor_build -DCMAKE_BUILD_TYPE=Debug \
  -DVELKOR_BUILD_TESTS=ON -DVELKOR_BUILD_BENCHMARKS=OFF -DVELKOR_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$VELKOR_BUILD-sanitize" --output-on-failure --parallel "$(nproc)" -L component

echo "== Debian 12's packaged line"
packaged="$VELKOR_BUILD-packaged"
cmake -S "$VELKOR_ROOT" -B "$packaged" -DVELKOR_DEBIAN_PACKAGES=ON \
  -DVELKOR_BUILD_TESTS=ON -DVELKOR_BUILD_BENCHMARKS=OFF
cmake --build "$packaged" --parallel "$(nproc)"
ctest --test-dir "$packaged" --output-on-failure --parallel "$(nproc)" -L 'component|window'

echo "== Windows, cross-built, under Wine"
# The test programs need no display, and the window tests start their own Xvfb,
# so none is handed to them.
"$VELKOR_ROOT/scripts/build-windows.sh"
env -u DISPLAY ctest --test-dir "${VELKOR_BUILD_WINDOWS:-$VELKOR_ROOT/build-windows}" \
  --output-on-failure --parallel "$(nproc)" -L 'component|imports|window'
