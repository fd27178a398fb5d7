#!/usr/bin/env bash
# Cross-builds the editor and its test executables for 64-bit Windows with
# mingw-w64 into build-windows/ through the windows preset (CMakePresets.json),
# in one CMake run that builds GLFW, GoogleTest and Dear ImGui from their source
# trees too. Arguments go to the project's cmake.
#   VELKOR_GLFW_SRC      a GLFW source tree, by default the default line's
#   VELKOR_IMGUI_SRC     a Dear ImGui source tree, by default the default line's
#   VELKOR_GTEST_SRC     GoogleTest's source tree, by default libgtest-dev's
#   VELKOR_BUILD_WINDOWS the build folder, by default build-windows/
#   VELKOR_JOBS          parallel build jobs, by default one per CPU
#   VELKOR_BUILD_LOG     a file for CMake's output, shown only if the build fails
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

windows_build="$VELKOR_BUILD_WINDOWS"
velkor_install_packages "${velkor_windows_packages[@]}"
if [ -z "${VELKOR_GLFW_SRC:-}" ] || [ -z "${VELKOR_IMGUI_SRC:-}" ]; then
  velkor_fetch_sources
fi
gtest_src="${VELKOR_GTEST_SRC:-/usr/src/googletest}"

echo "Building ${windows_build#"$VELKOR_ROOT"/}/ for Windows with GLFW from $(basename "$VELKOR_GLFW_SRC")," \
  "Dear ImGui from $(basename "$VELKOR_IMGUI_SRC") and GoogleTest from $gtest_src"
# The windows preset (CMakePresets.json), into the folder asked for.
windows_configure_and_build() {
  (cd "$VELKOR_ROOT" && cmake --preset windows -B "$windows_build" -DGLFW_DIR="$VELKOR_GLFW_SRC" \
    -DIMGUI_DIR="$VELKOR_IMGUI_SRC" -DGOOGLETEST_DIR="$gtest_src" "$@") &&
    cmake --build "$windows_build" --parallel "$velkor_jobs"
}
velkor_build_logged windows_configure_and_build "$@"

# The Wine prefix the tests run in, made once: its first start takes longer
# than CTest waits for a test list.
"$VELKOR_ROOT/scripts/wine.sh" "$windows_build/wine-prefix"
