#!/usr/bin/env bash
# Takes docs/screenshot.png: the editor started for the first time (no imgui.ini)
# in a private Xvfb, and a small file loaded into the Code Editor.
# Usage: scripts/screenshot.sh [BINARY]  (default build/VelkorGameEngine; builds nothing)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
binary="${1:-$root/build/VelkorGameEngine}"
if [ ! -x "$binary" ]; then
  echo "No editor at $binary: build it first (scripts/run.sh, or cmake --build)." >&2
  exit 1
fi
exec /usr/bin/python3 -B "$root/tests/window/screenshot.py" "$binary" "$root/res" "$root/docs/screenshot.png"
