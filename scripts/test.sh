#!/usr/bin/env bash
# Sets up, builds and runs the test suite, one leg for each CMake preset
# (CMakePresets.json): the default line (GLFW and Dear ImGui from source) with
# its component, engine, real-window, install and Debian package tests; its
# component and real-window tests again under ASan and UBSan; the component, real-window and
# install tests on Debian 12's packaged line; the Windows build under Wine, with
# its component and engine tests and the real-window tests against the .exe of
# its zip; the component and real-window tests on Dear ImGui 1.91.7; the
# component tests of the threads and the frame loop under ThreadSanitizer; and
# the component tests built in C++17. Every leg builds with warnings as errors.
#   ./scripts/test.sh                 every leg
#   ./scripts/test.sh sanitize tsan   the legs named
# It prints one line for each fetch, build and leg, and a total; each build's
# and each leg's CTest output goes to build/test-logs/ (with CTest's JUnit
# results), shown here only for what fails. A leg that fails does not stop the
# others; the script then exits non-zero.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# Each leg's preset, and its name in the summary.
all_legs=(
  "default:Default line"
  "sanitize:Default line, under ASan and UBSan"
  "packaged:Debian 12's packaged line"
  "windows:Windows, cross-built, under Wine"
  "imgui191:Dear ImGui 1.91.7 line"
  "tsan:Threads, under TSan"
  "cxx17:Default line, in C++17"
)
legs=()
for wanted in "$@"; do
  found=
  for leg in "${all_legs[@]}"; do
    [ "${leg%%:*}" = "$wanted" ] && found="$leg"
  done
  if [ -z "$found" ]; then
    echo "usage: $0 [LEG...], LEG one of: ${all_legs[*]%%:*}" >&2
    exit 2
  fi
  legs+=("$found")
done
[ $# -gt 0 ] || legs=("${all_legs[@]}")

logs="$VELKOR_BUILD/test-logs"
rm -rf "$logs"
mkdir -p "$logs"

velkor_install_packages

# Runs CTest on preset $1 with the arguments after it, its output into the leg's
# log and its results into the leg's JUnit file.
velkor_ctest() {
  (cd "$VELKOR_ROOT" && ctest --preset "$1" --parallel "$velkor_jobs" --output-junit "$leg_junit" \
    "${@:2}") >"$leg_ctest_log" 2>&1
}

# Configures and builds preset $1 into its folder, saying so in one line.
build_preset() {
  echo "Building $(preset_folder "$1")/ $2"
  velkor_build_logged velkor_preset_build "$1"
}

# The build folder of configure preset $1, as CMake has it.
preset_folder() {
  if [ "$1" = default ]; then echo build; else echo "build-$1"; fi
}

sources_text() {
  echo "with GLFW from $(basename "$VELKOR_GLFW_SRC") and Dear ImGui from $(basename "$1")"
}

# The default line, its sanitized builds and its C++17 build: GLFW and Dear
# ImGui from the fetched source trees.
source_line() {
  velkor_fetch_sources
  build_preset "$1" "$(sources_text "$VELKOR_IMGUI_SRC")"
  velkor_ctest "$1"
}

default() { source_line default; }
sanitize() { source_line sanitize; }
tsan() { source_line tsan; }
cxx17() { source_line cxx17; }

packaged() {
  build_preset packaged "with Debian 12's GLFW and Dear ImGui"
  velkor_ctest packaged
}

imgui191() {
  velkor_fetch_sources
  velkor_imgui_191_tree
  build_preset imgui191 "$(sources_text "$VELKOR_IMGUI_191_SRC")"
  velkor_ctest imgui191
}

# The window tests run against the .exe unpacked from the zip (label package),
# the one users get; the build folder's own .exe is the same program.
windows() {
  VELKOR_BUILD_WINDOWS="$VELKOR_ROOT/build-windows" "$VELKOR_ROOT/scripts/build-windows.sh"
  # The test programs need no display, and the window tests start their own
  # Xvfb, so none is handed to them.
  unset DISPLAY
  velkor_ctest windows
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
