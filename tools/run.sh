#!/usr/bin/env bash
# Sets everything up (see setup.sh), builds only what the reader needs to open
# its window (the program, its libraries and its translation; no tests or
# benchmarks) and launches it. Any arguments are handed on to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh" reader
exec "${READER_BUILD_DIR:-$root/build}/bin/reader" "$@"
