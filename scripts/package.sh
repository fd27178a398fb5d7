#!/usr/bin/env bash
# Sets up, builds the editor and makes its packages in dist/: the Debian
# package of the default line, whose dependencies dpkg-shlibdeps reads from
# the binary, and the zip of the Windows build, both through CPack from the
# install rules. It says in one line each what it fetches, builds and makes;
# the builds' and CPack's output goes to build/package-logs/, shown only for
# what fails. The packages are reproducible: built in another folder, or
# again, from the same commit they are the same bytes, their files' times
# being the last commit's (SOURCE_DATE_EPOCH, unless it is set).
#   VELKOR_JOBS  parallel build jobs, by default one per CPU
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

dist="$VELKOR_ROOT/dist"
logs="$VELKOR_BUILD/package-logs"

# Makes the package of build folder $1 with CPack generator $2 into dist/.
make_package() {
  local build="$1" generator="$2"
  velkor_logged "$logs/cpack-$generator.log" cpack --config "$build/CPackConfig.cmake" \
    -G "$generator" -B "$build/cpack" -D CPACK_OUTPUT_FILE_PREFIX="$dist"
  sed -n 's/^CPack: - package: \(.*\) generated\.$/Made \1/p' "$logs/cpack-$generator.log" |
    sed "s|$VELKOR_ROOT/||"
}

velkor_install_packages "${velkor_windows_packages[@]}"
mkdir -p "$dist"
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH="$(git -C "$VELKOR_ROOT" log -1 --format=%ct)"
  export SOURCE_DATE_EPOCH
fi

VELKOR_BUILD_LOG="$logs/linux.build.log" velkor_build \
  -DVELKOR_BUILD_TESTS=OFF -DVELKOR_BUILD_BENCHMARKS=OFF
make_package "$VELKOR_BUILD" DEB

VELKOR_BUILD_LOG="$logs/windows.build.log" "$VELKOR_ROOT/scripts/build-windows.sh" \
  -DVELKOR_BUILD_TESTS=OFF
make_package "$VELKOR_BUILD_WINDOWS" ZIP
