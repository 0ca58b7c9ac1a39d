#!/usr/bin/env bash
# Sets everything up (see setup.sh) and runs the whole test suite. Tests that
# need a window system start a private Xvfb of their own; the rest run on
# Qt's offscreen platform. Without a display the run gets a virtual one too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${READER_BUILD_DIR:-$root/build}
"$root/tools/setup.sh"
cd "$build"
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1440x900x24" ctest -j2 --output-on-failure "$@"
fi
exec ctest -j2 --output-on-failure "$@"
