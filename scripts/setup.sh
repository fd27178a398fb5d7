#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need,
# then configures and builds into build/. Sourced by the other scripts.
set -euo pipefail

VELKOR_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VELKOR_BUILD="${VELKOR_BUILD:-$VELKOR_ROOT/build}"

velkor_packages=(
  build-essential cmake pkg-config
  libglfw3-dev libgl-dev libimgui-dev libstb-dev
  libgtest-dev libbenchmark-dev
  xvfb python3 libx11-6 libxtst6 libxdamage1 libjpeg-turbo-progs
)

# The Windows cross-build and its run under Wine, which loads the X and GL
# libraries itself.
velkor_windows_packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  wine wine64 libgl1 libgl1-mesa-dri libxcursor1 libxi6 libxrandr2 libxrender1
  libxinerama1 libxcomposite1 libxfixes3 libxxf86vm1
)

# Installs velkor_packages and the packages given.
velkor_install_packages() {
  local missing=()
  local package
  for package in "${velkor_packages[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

velkor_build() {
  cmake -S "$VELKOR_ROOT" -B "$VELKOR_BUILD" "$@"
  cmake --build "$VELKOR_BUILD" --parallel "$(nproc)"
}
