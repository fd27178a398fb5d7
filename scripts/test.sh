#!/usr/bin/env bash
# Sets up, builds everything and runs the whole test suite in four legs: the
# default line (GLFW and Dear ImGui from source) with its component, engine and
# real-window tests; its component tests again under ASan and UBSan; the
# component and real-window tests on Debian 12's packaged line; and the Windows
# build under Wine, with its component, engine and real-window tests. A leg that
# fails does not stop the others; the script ends with one line per leg and a
# total, and fails if any leg failed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

velkor_install_packages

# Each leg's CTest output, read back for the summary.
outputs="$(mktemp -d)"
trap 'rm -rf "$outputs"' EXIT
leg_output=""

velkor_ctest() {
  ctest --test-dir "$1" --output-on-failure --parallel "$velkor_jobs" "${@:2}" | tee "$leg_output"
}

default_line() {
  velkor_build -DVELKOR_BUILD_TESTS=ON -DVELKOR_BUILD_BENCHMARKS=ON
  velkor_ctest "$VELKOR_BUILD"
}

# The component tests only; the real-window tests need no second run.
sanitized_line() {
  VELKOR_BUILD="$VELKOR_BUILD-sanitize" velkor_build -DCMAKE_BUILD_TYPE=Debug \
    -DVELKOR_BUILD_TESTS=ON -DVELKOR_BUILD_BENCHMARKS=OFF -DVELKOR_SANITIZE=ON
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    velkor_ctest "$VELKOR_BUILD-sanitize" -L component
}

packaged_line() {
  local packaged="$VELKOR_BUILD-packaged"
  velkor_cmake_build "$packaged" -DVELKOR_DEBIAN_PACKAGES=ON \
    -DVELKOR_BUILD_TESTS=ON -DVELKOR_BUILD_BENCHMARKS=OFF
  velkor_ctest "$packaged" -L 'component|window'
}

windows_build() {
  "$VELKOR_ROOT/scripts/build-windows.sh"
  # The test programs need no display, and the window tests start their own
  # Xvfb, so none is handed to them.
  unset DISPLAY
  velkor_ctest "$VELKOR_BUILD_WINDOWS" -L 'component|imports|window'
}

# One line of the summary: its name, passed or FAILED, and its counts.
summary_line() {
  printf '%-36s %-7s %s\n' "$@"
}

# "N tests: P passed, S skipped, F failed" from N, F and S; CTest counts skipped
# tests as passed.
test_counts() {
  echo "$1 tests: $(($1 - $2 - $3)) passed, $3 skipped, $2 failed"
}

legs=(
  "default_line:Default line"
  "sanitized_line:Default line, under ASan and UBSan"
  "packaged_line:Debian 12's packaged line"
  "windows_build:Windows, cross-built, under Wine"
)
summary=()
failed_legs=0 all_tests=0 all_failed=0 all_skipped=0
for leg in "${legs[@]}"; do
  name="${leg#*:}"
  leg_output="$outputs/${leg%%:*}"
  : >"$leg_output"
  echo "== $name"
  # A subshell of its own, in which the leg stops at its first failing step.
  set +e
  (
    set -e
    "${leg%%:*}"
  )
  status=$?
  set -e

  result=passed
  if [ "$status" -ne 0 ]; then
    result=FAILED
    failed_legs=$((failed_legs + 1))
  fi
  # CTest's closing count, e.g. "99% tests passed, 1 tests failed out of 84"; it counts
  # skipped tests as passed.
  counts="$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests* failed out of \([0-9]*\)$/\1 \2/p' \
    "$leg_output")"
  if [ -n "$counts" ]; then
    failed="${counts% *}" tests="${counts#* }"
    skipped="$(grep -c '(Skipped)$' "$leg_output" || true)"
    all_tests=$((all_tests + tests)) all_failed=$((all_failed + failed))
    all_skipped=$((all_skipped + skipped))
    detail="$(test_counts "$tests" "$failed" "$skipped")"
  else
    detail="no tests ran"
  fi
  summary+=("$(summary_line "$name" "$result" "$detail")")
done

echo "== Summary"
printf '%s\n' "${summary[@]}"
result=passed
[ "$failed_legs" -eq 0 ] || result=FAILED
summary_line "All ${#legs[@]} legs, $failed_legs failed" "$result" \
  "$(test_counts "$all_tests" "$all_failed" "$all_skipped")"
[ "$failed_legs" -eq 0 ]
