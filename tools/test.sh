#!/usr/bin/env bash
# Sets everything up (see setup.sh) and runs the whole test suite against
# Qt 5 (build/) and Qt 6 (build-qt6/). READER_TEST_QT=5 or READER_TEST_QT=6
# tests only one of them. Tests that need a window system
# start a private Xvfb of their own; the rest run on Qt's offscreen platform.
# A compiler warning in the program fails the run.
# Without a display the run gets a virtual one too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${READER_BUILD_DIR:-$root/build}
majors=${READER_TEST_QT:-5 6}

status=0
for major in $majors; do
    dir=$build
    [ "$major" = 5 ] || dir=$build-qt$major
    READER_QT_MAJOR=$major READER_BUILD_DIR=$dir READER_WARNINGS_AS_ERRORS=ON "$root/tools/setup.sh"
    echo "== Qt $major: $dir"
    if [ -z "${DISPLAY:-}" ]; then
        (cd "$dir" && xvfb-run -a -s "-screen 0 1440x900x24" ctest -j2 --output-on-failure "$@") || status=1
    else
        (cd "$dir" && ctest -j2 --output-on-failure "$@") || status=1
    fi
done
exit $status
