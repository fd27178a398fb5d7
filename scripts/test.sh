#!/usr/bin/env bash
# Sets up, builds everything and runs the whole test suite in four legs: the
# default line (GLFW and Dear ImGui from source) with its component, engine,
# real-window, install and Debian package tests; its component tests again
# under ASan and UBSan; the component, real-window and install tests on
# Debian 12's packaged line; and the Windows build under Wine, with its
# component and engine tests and the real-window tests against the .exe of its
# zip. It prints one line for each fetch, build and leg, and a total; each
# build's and each leg's CTest output goes to build/test-logs/ (with CTest's
# JUnit results), shown here only for what fails. A leg that fails does not
# stop the others; the script then exits non-zero.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

logs="$VELKOR_BUILD/test-logs"
rm -rf "$logs"
mkdir -p "$logs"

velkor_install_packages

# Runs CTest in build folder $1 with the arguments after it, its output into the
# leg's log and its results into the leg's JUnit file.
velkor_ctest() {
  ctest --test-dir "$1" --output-on-failure --no-tests=error --parallel "$velkor_jobs" \
    --output-junit "$leg_junit" "${@:2}" >"$leg_ctest_log" 2>&1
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
  echo "Building ${packaged#"$VELKOR_ROOT"/}/ with Debian 12's GLFW and Dear ImGui"
  velkor_build_logged velkor_cmake_build "$packaged" -DVELKOR_DEBIAN_PACKAGES=ON \
    -DVELKOR_BUILD_TESTS=ON -DVELKOR_BUILD_BENCHMARKS=OFF
  velkor_ctest "$packaged" -L 'component|window|install'
}

# The window tests run against the .exe unpacked from the zip (label package),
# the one users get; the build folder's own .exe is the same program.
windows_build() {
  "$VELKOR_ROOT/scripts/build-windows.sh"
  # The test programs need no display, and the window tests start their own
  # Xvfb, so none is handed to them.
  unset DISPLAY
  velkor_ctest "$VELKOR_BUILD_WINDOWS" -L 'component|imports|package'
}

# What the leg's JUnit results say: "counts" or "failures" (scripts/ctest_results.py).
results() {
  /usr/bin/python3 -B "$VELKOR_ROOT/scripts/ctest_results.py" "$1" "$leg_junit"
}

# One line: a leg's name, passed or FAILED, and its counts.
summary_line() {
  printf '%-36s %-7s %s\n' "$@"
}

# "N tests: P passed, S skipped, F failed" from N, P, S and F.
test_counts() {
  echo "$1 tests: $2 passed, $3 skipped, $4 failed"
}

legs=(
  "default_line:Default line"
  "sanitized_line:Default line, under ASan and UBSan"
  "packaged_line:Debian 12's packaged line"
  "windows_build:Windows, cross-built, under Wine"
)
failed_legs=0 all_tests=0 all_passed=0 all_skipped=0 all_failed=0
for leg in "${legs[@]}"; do
  function="${leg%%:*}" name="${leg#*:}"
  export VELKOR_BUILD_LOG="$logs/$function.build.log"
  leg_ctest_log="$logs/$function.ctest.log"
  leg_junit="$logs/$function.junit.xml"
  started=$SECONDS
  # A subshell of its own, in which the leg stops at its first failing step.
  set +e
  (
    set -e
    "$function"
  )
  status=$?
  set -e
  elapsed=$((SECONDS - started))

  result=passed
  if [ "$status" -ne 0 ]; then
    result=FAILED
    failed_legs=$((failed_legs + 1))
  fi
  detail="no tests ran" failed=0
  if [ -s "$leg_junit" ] && counts="$(results counts)"; then
    read -r tests passed skipped failed <<<"$counts"
    all_tests=$((all_tests + tests)) all_passed=$((all_passed + passed))
    all_skipped=$((all_skipped + skipped)) all_failed=$((all_failed + failed))
    detail="$(test_counts "$tests" "$passed" "$skipped" "$failed")"
  fi
  summary_line "$name" "$result" "$detail; $((elapsed / 60))m $((elapsed % 60))s"
  # What failed: the failed tests' output, or else CTest's own (a failed build
  # has shown its log already).
  if [ "$result" = FAILED ]; then
    if [ "$failed" -gt 0 ]; then
      results failures
    elif [ -s "$leg_ctest_log" ]; then
      cat "$leg_ctest_log"
    fi
  fi
done

result=passed
[ "$failed_legs" -eq 0 ] || result=FAILED
summary_line "All ${#legs[@]} legs, $failed_legs failed" "$result" \
  "$(test_counts "$all_tests" "$all_passed" "$all_skipped" "$all_failed")"
echo "Logs: ${logs#"$VELKOR_ROOT"/}/"
[ "$failed_legs" -eq 0 ]
