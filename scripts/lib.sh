# shellcheck shell=bash
# The library the other scripts source; running it does nothing. It installs the
# Debian packages the build, the tests and the benchmarks need, fetches the
# default line's GLFW and Dear ImGui source trees from Debian's source packages
# into .deps/, unpacks Dear ImGui 1.91.7's release archive there, and builds the
# editor with them into build/.
#   VELKOR_BUILD  the default line's build folder, by default build/
#   VELKOR_BUILD_WINDOWS  the Windows build's folder, by default build-windows/
#   VELKOR_JOBS   parallel build and test jobs, by default one per CPU
#   VELKOR_IMGUI_191_ARCHIVE  Dear ImGui 1.91.7's release archive, by default
#                 ../shared/deps/imgui-1.91.7.tar.gz beside the repository
#   VELKOR_APT_LOCK_WAIT  seconds to wait for the package lock another program
#                 holds, by default 300
set -euo pipefail
shopt -s inherit_errexit

VELKOR_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VELKOR_BUILD="${VELKOR_BUILD:-$VELKOR_ROOT/build}"
VELKOR_BUILD_WINDOWS="${VELKOR_BUILD_WINDOWS:-$VELKOR_ROOT/build-windows}"
# Downloaded sources and the private apt state; ignored by git.
VELKOR_DEPS="$VELKOR_ROOT/.deps"
velkor_jobs="${VELKOR_JOBS:-$(nproc)}"

# The upstream versions of the default line, and the suites that serve them.
# Any Debian revision of a version is accepted.
velkor_glfw_version=3.4
velkor_glfw_suite=trixie
velkor_imgui_version=1.92.2b
velkor_imgui_suite=unstable
# Dear ImGui 1.91.7, the imgui191 line's, from its release archive, which the package archive does
# not serve: VELKOR_IMGUI_191_ARCHIVE, or else the shared deps folder beside the repository.
velkor_imgui_191_version=1.91.7
velkor_imgui_191_sha256=701afd90bb98f6a3f221a0d2c4815367994d9b181af38750b22b9d602b0eeddc

velkor_packages=(
  build-essential cmake pkg-config dpkg-dev
  libgl-dev libstb-dev
  # GLFW's X11 back end, built from source
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxi-dev libxext-dev
  # and its Wayland back end, with window decorations through libdecor
  libwayland-dev libxkbcommon-dev wayland-protocols libdecor-0-dev
  # wayland-scanner, for the client code of the primary selection protocol
  libwayland-bin
  # the packaged line (VELKOR_DEBIAN_PACKAGES=ON)
  libglfw3-dev libimgui-dev
  libgtest-dev libbenchmark-dev
  xvfb python3 python3-xlib python3-pil
  # the Wayland window tests: a headless compositor, its screenshots, and the window
  # decorations GLFW draws through libdecor
  sway grim libdecor-0-plugin-1-cairo
  # the window tests' clipboards: X11's and Wayland's
  xclip wl-clipboard
  # the packages (scripts/package.sh) and their checks: the copyright file's parser,
  # hardening-check (devscripts)
  file lintian desktop-file-utils appstream python3-debian devscripts
  # the fallback fonts: found through fontconfig, drawn with FreeType; and the fonts the
  # tests draw with
  libfontconfig-dev libfreetype-dev fonts-dejavu-core fonts-noto-cjk fonts-noto-color-emoji
  # the format check (.ci/run)
  clang-format-14
)

# The Windows cross-build and its run under Wine, which loads the X and GL
# libraries itself.
velkor_windows_packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  wine wine64 libgl1 libgl1-mesa-dri libxcursor1 libxi6 libxrandr2 libxrender1
  libxinerama1 libxcomposite1 libxfixes3 libxxf86vm1
)

velkor_as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  else
    sudo "$@"
  fi
}

# Runs a command with its output in log file $1, which is shown only if the
# command fails.
velkor_logged() {
  local log="$1"
  shift
  mkdir -p "$(dirname "$log")"
  "$@" >"$log" 2>&1 || {
    local status=$?
    cat "$log" >&2
    return "$status"
  }
}

# Runs a command with its output in log file $VELKOR_BUILD_LOG when that is
# set (shown only if the command fails), or else on the terminal.
velkor_build_logged() {
  if [ -n "${VELKOR_BUILD_LOG:-}" ]; then
    velkor_logged "$VELKOR_BUILD_LOG" "$@"
  else
    "$@"
  fi
}

# Runs apt-get as root with the arguments given, asking nothing, its output
# appended to log file $1 and shown only if it fails. While another program
# (the automatic updates, a package manager) holds the package lock, it waits
# for it, saying so once, for up to VELKOR_APT_LOCK_WAIT seconds.
velkor_apt_get() {
  local log="$1" wait="${VELKOR_APT_LOCK_WAIT:-300}" waited=0 start status
  shift
  mkdir -p "$(dirname "$log")"
  while :; do
    start=1
    [ -f "$log" ] && start=$(($(wc -c <"$log") + 1))
    status=0
    velkor_as_root env DEBIAN_FRONTEND=noninteractive apt-get "$@" >>"$log" 2>&1 || status=$?
    [ "$status" -eq 0 ] && return 0
    if [ "$waited" -ge "$wait" ] || ! tail -c "+$start" "$log" | grep -q "Could not get lock"; then
      cat "$log" >&2
      return "$status"
    fi
    if [ "$waited" -eq 0 ]; then
      echo "Waiting for the package lock, which another program holds (up to ${wait}s)"
    fi
    sleep 2
    waited=$((waited + 2))
  done
}

# Reads the archive's index anew and installs the packages given, apt's output
# in log file $1.
velkor_apt_install() {
  local log="$1"
  shift
  rm -f "$log"
  velkor_apt_get "$log" update &&
    velkor_apt_get "$log" install -y --no-install-recommends "$@"
}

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

  echo "Installing: ${missing[*]}"
  velkor_apt_install "$VELKOR_BUILD/apt.log" "${missing[@]}"
}

# --- Source packages through a private apt configuration ---------------------

velkor_apt_options() {
  local apt="$VELKOR_DEPS/apt"
  echo "-o Dir::Etc::SourceList=$apt/sources.list -o Dir::Etc::SourceParts=$apt/none" \
    "-o Dir::Etc::Preferences=$apt/none -o Dir::Etc::PreferencesParts=$apt/none" \
    "-o Dir::State::Lists=$apt/lists -o Dir::Cache=$apt/cache -o APT::Sandbox::User=root"
}

# Points the private apt configuration at the archive the machine's apt takes
# the main component of its own release from, and reads that archive's index of
# the suites the default line comes from.
velkor_apt_update() {
  local apt="$VELKOR_DEPS/apt"
  [ -f "$apt/updated" ] && return 0
  local release targets uri
  release="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
  # shellcheck disable=SC2016 # apt's own format fields
  targets="$(for target in Sources Packages; do
    apt-get indextargets --format '$(REPO_URI)' "Release: $release" "Component: main" \
      "Created-By: $target"
  done)"
  uri="${targets%%$'\n'*}"
  if [ -z "$uri" ]; then
    echo "setup: the machine's apt has no source for the main component of $release" >&2
    return 1
  fi
  local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  mkdir -p "$apt/none" "$apt/lists/partial" "$apt/cache/archives/partial"
  printf 'deb-src [signed-by=%s] %s %s main\n' "$keyring" "$uri" "$velkor_glfw_suite" \
    "$keyring" "$uri" "$velkor_imgui_suite" >"$apt/sources.list"
  # shellcheck disable=SC2046
  velkor_logged "$apt/update.log" apt-get $(velkor_apt_options) -q update
  touch "$apt/updated"
}

# Prints the Debian version of source package $1 to fetch: the newest revision
# of upstream version $2 or, when the archive no longer serves it, the newest
# version served, said in one line on standard error.
velkor_pick_version() {
  local package="$1" upstream="$2" versions pinned
  # shellcheck disable=SC2046
  versions="$(apt-cache $(velkor_apt_options) showsrc "$package" | sed -n 's/^Version: //p' | sort -uV)"
  if [ -z "$versions" ]; then
    echo "setup: the archive serves no source package $package" >&2
    return 1
  fi
  pinned="$(grep -E "^([0-9]+:)?${upstream//./\\.}(\+[^-]*)?(-[^-]*)?\$" <<<"$versions" || true)"
  if [ -z "$pinned" ]; then
    echo "setup: $package $upstream is no longer served; taking ${versions##*$'\n'}" >&2
  fi
  echo "${pinned:-$versions}" | tail -n 1
}

# Sets variable $1 to the folder of source package $2's tree for upstream
# version $3, downloading and unpacking it unless that tree is already here.
velkor_source_tree() {
  local variable="$1" package="$2" upstream="$3"
  local sources="$VELKOR_DEPS/src"
  local tree
  for tree in "$sources/$package-$upstream" "$sources/$package-$upstream"+*; do
    if [ -f "$tree/.velkor-unpacked" ]; then
      printf -v "$variable" '%s' "$tree"
      return 0
    fi
  done

  velkor_apt_update
  local version
  version="$(velkor_pick_version "$package" "$upstream")"
  local bare="${version#*:}"
  tree="$sources/$package-${bare%-*}"
  if [ ! -f "$tree/.velkor-unpacked" ]; then
    echo "Fetching $package $upstream source (Debian $version)"
    mkdir -p "$sources"
    rm -rf "$tree"
    # apt checks the index signatures and the files' hashes as for any package.
    # shellcheck disable=SC2046
    (cd "$sources" &&
      velkor_logged "$sources/$package.log" apt-get $(velkor_apt_options) -q source "$package=$version")
    touch "$tree/.velkor-unpacked"
  fi
  printf -v "$variable" '%s' "$tree"
}

# Sets VELKOR_GLFW_SRC and VELKOR_IMGUI_SRC to the default line's source trees.
velkor_fetch_sources() {
  velkor_source_tree VELKOR_GLFW_SRC glfw3 "$velkor_glfw_version"
  velkor_source_tree VELKOR_IMGUI_SRC imgui "$velkor_imgui_version"
  # For the presets (CMakePresets.json), which read them.
  export VELKOR_GLFW_SRC VELKOR_IMGUI_SRC
}

# Sets VELKOR_IMGUI_191_SRC to Dear ImGui 1.91.7's tree in .deps/src/, unpacking it from its
# release archive, once its sha256 is checked, unless it is there already. The tree appears whole
# or not at all, so that builds sharing .deps never see half of it.
velkor_imgui_191_tree() {
  local name="imgui-$velkor_imgui_191_version"
  local tree="$VELKOR_DEPS/src/$name"
  export VELKOR_IMGUI_191_SRC="$tree"
  [ -f "$tree/.velkor-unpacked" ] && return 0
  local archive="${VELKOR_IMGUI_191_ARCHIVE:-$VELKOR_ROOT/../shared/deps/$name.tar.gz}"
  if [ ! -f "$archive" ]; then
    echo "setup: Dear ImGui $velkor_imgui_191_version's release archive is not at $archive;" \
      "set VELKOR_IMGUI_191_ARCHIVE to it" >&2
    return 1
  fi
  if ! echo "$velkor_imgui_191_sha256  $archive" | sha256sum --check --status; then
    echo "setup: $archive is not Dear ImGui $velkor_imgui_191_version's release archive" \
      "(its sha256 differs)" >&2
    return 1
  fi
  echo "Unpacking Dear ImGui $velkor_imgui_191_version from $archive"
  mkdir -p "$VELKOR_DEPS/src"
  local unpacking
  unpacking="$(mktemp -d "$VELKOR_DEPS/src/.$name.XXXXXX")"
  tar -xzf "$archive" -C "$unpacking"
  touch "$unpacking/$name/.velkor-unpacked"
  # Another build may have put it there meanwhile; then its tree stays.
  mv -T "$unpacking/$name" "$tree" 2>/dev/null || true
  rm -rf "$unpacking"
  [ -f "$tree/.velkor-unpacked" ]
}

# --- Building ----------------------------------------------------------------

# Configures build folder $1 from the project and builds it; further arguments
# go to CMake.
velkor_cmake_build() {
  local build="$1"
  shift
  cmake -S "$VELKOR_ROOT" -B "$build" "$@" && cmake --build "$build" --parallel "$velkor_jobs"
}

# Configures and builds CMake preset $1 (CMakePresets.json) into its folder;
# further arguments go to the configuration.
velkor_preset_build() {
  (cd "$VELKOR_ROOT" && cmake --preset "$1" "${@:2}" &&
    cmake --build --preset "$1" --parallel "$velkor_jobs")
}

velkor_configure_and_build() {
  velkor_cmake_build "$VELKOR_BUILD" -DGLFW_DIR="$VELKOR_GLFW_SRC" -DIMGUI_DIR="$VELKOR_IMGUI_SRC" "$@"
}

# Configures and builds the default line (GLFW and Dear ImGui from their source
# trees) into $VELKOR_BUILD; further arguments go to CMake. With VELKOR_BUILD_LOG
# set, CMake's output goes to that file and shows only if the build fails.
velkor_build() {
  velkor_fetch_sources
  echo "Building ${VELKOR_BUILD#"$VELKOR_ROOT"/}/ with GLFW from $(basename "$VELKOR_GLFW_SRC")" \
    "and Dear ImGui from $(basename "$VELKOR_IMGUI_SRC")"
  velkor_build_logged velkor_configure_and_build "$@"
}
