#!/usr/bin/env bash
# Sets everything up (see setup.sh) and launches the reader. Any arguments
# are handed on to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
exec "${READER_BUILD_DIR:-$root/build}/bin/reader" "$@"
