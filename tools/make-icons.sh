#!/usr/bin/env bash
# Renders the program's icons into reader/resources/res and the launcher
# icon for the desktop's icon theme into reader/resources/icons.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S "$root/tools/icons" -B "$work" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work" >/dev/null
QT_QPA_PLATFORM=offscreen "$work/icongen" "$root/reader/resources/res" "$root/reader/resources/icons"
