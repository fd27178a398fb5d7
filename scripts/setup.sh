#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need,
# fetches and builds GLFW and Dear ImGui from Debian's source packages, then
# configures and builds into build/. Sourced by the other scripts.
set -euo pipefail
shopt -s inherit_errexit

VELKOR_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VELKOR_BUILD="${VELKOR_BUILD:-$VELKOR_ROOT/build}"
# Downloaded sources, their builds and the private apt state; ignored by git.
VELKOR_DEPS="$VELKOR_ROOT/.deps"

# The upstream versions of the default line, and the suites that serve them.
# Any Debian revision of a version is accepted.
velkor_glfw_version=3.4
velkor_glfw_suite=trixie
velkor_imgui_version=1.92.2b
velkor_imgui_suite=unstable

velkor_packages=(
  build-essential cmake pkg-config dpkg-dev
  libgl-dev libstb-dev
  # GLFW's X11 back end, built from source
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxi-dev libxext-dev
  # the packaged line (VELKOR_DEBIAN_PACKAGES=ON)
  libglfw3-dev libimgui-dev
  libgtest-dev libbenchmark-dev
  xvfb python3 python3-xlib python3-pil
  # the window tests' clipboard
  xclip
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
  velkor_as_root apt-get update
  DEBIAN_FRONTEND=noninteractive velkor_as_root apt-get install -y --no-install-recommends "${missing[@]}"
}

# --- Source packages through a private apt configuration ---------------------

# Prints "URI KEYRING" of the machine's Debian archive: the first source that
# serves the release this machine runs, from one-line or deb822 files.
velkor_archive() {
  local codename
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    local deb822=0
    case "$file" in *.sources) deb822=1 ;; esac
    awk -v codename="$codename" -v deb822="$deb822" '
      function emit(uri, keyring) {
        if (keyring == "") keyring = "/usr/share/keyrings/debian-archive-keyring.gpg"
        print uri, keyring
        found = 1
        exit
      }
      function stanza_end() {
        if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " codename " ") && uri != "")
          emit(uri, keyring)
        types = ""; suites = ""; keyring = ""; uri = ""
      }
      deb822 && /^[ \t]*$/ { stanza_end(); next }
      deb822 && /^#/ { next }
      deb822 {
        key = tolower($1); sub(/:$/, "", key)
        value = $0; sub(/^[^:]*:[ \t]*/, "", value)
        if (key == "types") types = value
        else if (key == "uris") { split(value, parts, " "); uri = parts[1] }
        else if (key == "suites") suites = value
        else if (key == "signed-by") keyring = value
        next
      }
      $1 == "deb" {
        keyring = ""
        field = 2
        if ($2 ~ /^\[/) {
          for (; field <= NF; field++) {
            option = $field
            sub(/^\[/, "", option)
            if (option ~ /^signed-by=/) { keyring = option; sub(/^signed-by=/, "", keyring); sub(/\]$/, "", keyring) }
            if ($field ~ /\]$/) { field++; break }
          }
        }
        if ($(field + 1) == codename) emit($field, keyring)
      }
      END { if (!found && deb822) stanza_end(); exit found ? 0 : 1 }
    ' "$file" && return 0
  done
  return 1
}

velkor_apt_options() {
  local apt="$VELKOR_DEPS/apt"
  echo "-o Dir::Etc::SourceList=$apt/sources.list -o Dir::Etc::SourceParts=$apt/none" \
    "-o Dir::Etc::Preferences=$apt/none -o Dir::Etc::PreferencesParts=$apt/none" \
    "-o Dir::State::Lists=$apt/lists -o Dir::Cache=$apt/cache -o APT::Sandbox::User=root"
}

velkor_apt_update() {
  local apt="$VELKOR_DEPS/apt"
  [ -f "$apt/updated" ] && return 0
  local archive
  if ! archive="$(velkor_archive)"; then
    echo "setup: no Debian archive found in the machine's apt sources" >&2
    return 1
  fi
  local uri="${archive% *}" keyring="${archive#* }"
  mkdir -p "$apt/none" "$apt/lists/partial" "$apt/cache/archives/partial"
  {
    echo "deb-src [signed-by=$keyring] $uri $velkor_glfw_suite main"
    echo "deb-src [signed-by=$keyring] $uri $velkor_imgui_suite main"
  } >"$apt/sources.list"
  # shellcheck disable=SC2046
  apt-get $(velkor_apt_options) -q update >"$apt/update.log" 2>&1 ||
    { cat "$apt/update.log" >&2; return 1; }
  touch "$apt/updated"
}

# Prints the Debian version of source package $1 for upstream version $2: the
# newest revision of it, or, when the archive no longer serves it, the newest
# version served, said in one line on standard error.
velkor_pick_version() {
  local package="$1" upstream="$2"
  local versions
  # shellcheck disable=SC2046
  versions="$(apt-cache $(velkor_apt_options) showsrc "$package" 2>/dev/null |
    awk '/^Version:/ { print $2 }' | sort -u)"
  if [ -z "$versions" ]; then
    echo "setup: the archive serves no source package $package" >&2
    return 1
  fi
  local newest="" pinned="" version bare
  for version in $versions; do
    if [ -z "$newest" ] || dpkg --compare-versions "$version" gt "$newest"; then
      newest="$version"
    fi
    bare="${version#*:}"
    bare="${bare%-*}"
    bare="${bare%%+*}"
    if [ "$bare" = "$upstream" ]; then
      if [ -z "$pinned" ] || dpkg --compare-versions "$version" gt "$pinned"; then
        pinned="$version"
      fi
    fi
  done
  if [ -n "$pinned" ]; then
    echo "$pinned"
  else
    echo "setup: $package $upstream is no longer served; taking $newest" >&2
    echo "$newest"
  fi
}

# Prints the folder of source package $1's tree for upstream version $2,
# downloading and unpacking it unless that tree is already here.
velkor_source_tree() {
  local package="$1" upstream="$2"
  local sources="$VELKOR_DEPS/src"
  local tree
  for tree in "$sources/$package-$upstream" "$sources/$package-$upstream"+*; do
    if [ -f "$tree/.velkor-unpacked" ]; then
      echo "$tree"
      return 0
    fi
  done

  velkor_apt_update
  local version
  version="$(velkor_pick_version "$package" "$upstream")"
  local bare="${version#*:}"
  tree="$sources/$package-${bare%-*}"
  if [ -f "$tree/.velkor-unpacked" ]; then
    echo "$tree"
    return 0
  fi
  mkdir -p "$sources"
  rm -rf "$tree"
  # apt checks the index signatures and the files' hashes as for any package.
  # shellcheck disable=SC2046
  (cd "$sources" && apt-get $(velkor_apt_options) -q source "$package=$version") \
    >"$sources/$package.log" 2>&1 || { cat "$sources/$package.log" >&2; return 1; }
  touch "$tree/.velkor-unpacked"
  echo "$tree"
}

# Sets VELKOR_GLFW_SRC and VELKOR_IMGUI_SRC to the default line's source trees.
velkor_fetch_sources() {
  VELKOR_GLFW_SRC="$(velkor_source_tree glfw3 "$velkor_glfw_version")"
  VELKOR_IMGUI_SRC="$(velkor_source_tree imgui "$velkor_imgui_version")"
}

# --- Building ----------------------------------------------------------------

# Configures and builds the default line (GLFW and Dear ImGui from source)
# into $VELKOR_BUILD; further arguments go to CMake.
velkor_build() {
  velkor_fetch_sources
  cmake -S "$VELKOR_ROOT" -B "$VELKOR_BUILD" \
    -DGLFW_DIR="$VELKOR_GLFW_SRC" -DIMGUI_DIR="$VELKOR_IMGUI_SRC" "$@"
  cmake --build "$VELKOR_BUILD" --parallel "${VELKOR_JOBS:-$(nproc)}"
}
