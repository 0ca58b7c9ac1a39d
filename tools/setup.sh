#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing, see
# install-packages.sh), then configures and builds into build/: everything, or
# only the targets named as arguments (run.sh names the reader). Safe to run again.
# READER_QT_MAJOR=6 builds against Qt 6 instead of Qt 5 (the default);
# READER_BUILD_DIR names another build folder; READER_WARNINGS_AS_ERRORS=ON
# makes a compiler warning in the program fail the build (tools/test.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${READER_BUILD_DIR:-$root/build}
qt_major=${READER_QT_MAJOR:-5}

"$root/tools/install-packages.sh" "$root/tools/debian-packages.txt"

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQT_MAJOR_VERSION="$qt_major" \
    ${READER_WARNINGS_AS_ERRORS:+-DREADER_WARNINGS_AS_ERRORS="$READER_WARNINGS_AS_ERRORS"}
if [ $# -gt 0 ]; then
    cmake --build "$build" -j"$jobs" --target "$@"
else
    cmake --build "$build" -j"$jobs"
fi
