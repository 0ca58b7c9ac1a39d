#!/usr/bin/env bash
# Installs those Debian packages of a list (one per line, # comments) that
# are not installed yet. READER_APT_LOCK_TIMEOUT bounds, in seconds, the
# wait for another package manager's lock (600 by default).
set -euo pipefail
list=$1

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
done < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$list")

[ ${#missing[@]} -gt 0 ] || exit 0

wait_lock=${READER_APT_LOCK_TIMEOUT:-600}
retry=${READER_APT_RETRY_SECONDS:-5}
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# Another package manager (unattended upgrades, a second terminal) may hold
# its lock for a while. apt-get waits for dpkg's lock when asked to, but
# not for the lock of its package lists, so a command that fails on a lock
# is tried again until the bound; any other failure ends at once.
apt() {
    local deadline=$((SECONDS + wait_lock)) err
    err=$(mktemp)
    while ! $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$wait_lock" "$@" 2>"$err"; do
        cat "$err" >&2
        if ! grep -qiE 'could not get lock|unable to (lock|acquire)' "$err"; then
            rm -f "$err"
            return 1
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "Another package manager has held its lock for more than ${wait_lock} s; close it (or wait until it ends) and run this again." >&2
            rm -f "$err"
            return 1
        fi
        echo "Another package manager holds its lock; trying again in ${retry} s." >&2
        sleep "$retry"
    done
    rm -f "$err"
}

echo "Installing missing Debian packages: ${missing[*]}"
apt update
apt install -y --no-install-recommends "${missing[@]}"
