#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing),
# then configures and builds into build/. Safe to run again.
# READER_QT_MAJOR=6 builds against Qt 6 instead of Qt 5 (the default);
# READER_BUILD_DIR names another build folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${READER_BUILD_DIR:-$root/build}
qt_major=${READER_QT_MAJOR:-5}

missing=()
while read -r pkg; do
    [ -n "$pkg" ] || continue
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    # A package whose triggers have not run yet is unpacked and configured:
    # it is there, and apt would only be asked to do nothing.
    case "$status" in
        "install ok installed" | "install ok triggers-pending" | "install ok triggers-awaited") ;;
        *) missing+=("$pkg") ;;
    esac
done < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$root/tools/debian-packages.txt")

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing missing Debian packages: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    # Another package manager (unattended upgrades, a second terminal) may
    # hold the lock for a while: wait for it, up to a bound, instead of
    # failing at once.
    wait_lock=${READER_APT_LOCK_TIMEOUT:-600}
    echo "Waiting up to ${wait_lock} s for the package manager's lock if another one holds it."
    $sudo apt-get -o DPkg::Lock::Timeout="$wait_lock" update
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
        -o DPkg::Lock::Timeout="$wait_lock" "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQT_MAJOR_VERSION="$qt_major"
cmake --build "$build" -j"$jobs"
