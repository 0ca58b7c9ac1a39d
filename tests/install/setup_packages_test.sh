#!/usr/bin/env bash
# tools/install-packages.sh against a package database and a package manager
# that this test controls: which packages count as installed, and what
# happens while another package manager holds its lock.
set -euo pipefail
script=$1/tools/install-packages.sh
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/bin"

# dpkg-query answers from a table: "<package> <status words>".
cat > "$work/bin/dpkg-query" <<'SH'
#!/usr/bin/env bash
pkg=${!#}
line=$(grep "^$pkg " "$STATUS_TABLE" || true)
[ -n "$line" ] || { echo "dpkg-query: no packages found matching $pkg" >&2; exit 1; }
printf '%s' "${line#* }"
SH
# apt-get fails as the real one does while the test's lock file is locked,
# and otherwise records what it was asked.
cat > "$work/bin/apt-get" <<'SH'
#!/usr/bin/env bash
if ! perl -e 'use Fcntl; open(my $f, ">>", $ARGV[0]) or exit 2;
              my $l = pack("s s x4 q q i x4", F_WRLCK, 0, 0, 0, 0); exit(fcntl($f, F_SETLK, $l) ? 0 : 1)' "$APT_LOCK"; then
    echo "E: Could not get lock $APT_LOCK. It is held by process 1 (apt)" >&2
    exit 100
fi
echo "$*" >> "$APT_CALLS"
SH
chmod +x "$work/bin/"*
export PATH="$work/bin:$PATH" STATUS_TABLE="$work/status" APT_LOCK="$work/lock" APT_CALLS="$work/calls"
export READER_APT_RETRY_SECONDS=1
printf '%s\n' "# a comment" "present" "pending   # trailing comment" "awaited" "" "absent" "halfgone" > "$work/list"
cat > "$work/status" <<'T'
present install ok installed
pending install ok triggers-pending
awaited install ok triggers-awaited
halfgone deinstall ok config-files
T

fail() { echo "FAIL: $*" >&2; exit 1; }

# Installed packages, those with pending triggers included, are left alone;
# only the missing ones are asked for.
"$script" "$work/list" || fail "install with a free lock"
grep -q "update" "$work/calls" || fail "no update: $(cat "$work/calls")"
grep -q "install -y --no-install-recommends absent halfgone$" "$work/calls" || fail "wrong install: $(cat "$work/calls")"

# Nothing missing: the package manager is not even asked.
rm -f "$work/calls"
printf '%s\n' present pending awaited > "$work/list-installed"
"$script" "$work/list-installed" || fail "nothing to install"
[ ! -e "$work/calls" ] || fail "apt-get called with nothing missing: $(cat "$work/calls")"

hold_lock() { # seconds
    perl -e 'use Fcntl; open(my $f, ">>", $ARGV[0]) or die;
             my $l = pack("s s x4 q q i x4", F_WRLCK, 0, 0, 0, 0); fcntl($f, F_SETLKW, $l) or die;
             open(my $r, ">", $ARGV[2]); close $r; sleep $ARGV[1];' "$APT_LOCK" "$1" "$work/held" &
    while [ ! -e "$work/held" ]; do sleep 0.1; done
    rm -f "$work/held"
}

# A lock held for a while: the script waits for it, then installs.
rm -f "$work/calls"
hold_lock 3
"$script" "$work/list" 2> "$work/err" || fail "did not wait for the lock: $(cat "$work/err")"
grep -q "trying again" "$work/err" || fail "no word of the wait: $(cat "$work/err")"
grep -q "install -y --no-install-recommends absent halfgone$" "$work/calls" || fail "not installed after the wait"
wait

# A lock held past the bound: a clear message and a failure, not a hang.
rm -f "$work/calls"
hold_lock 60
if READER_APT_LOCK_TIMEOUT=2 "$script" "$work/list" 2> "$work/err"; then
    fail "succeeded while the lock was held"
fi
grep -q "held its lock for more than 2 s" "$work/err" || fail "no clear message: $(cat "$work/err")"
[ ! -e "$work/calls" ] || fail "installed while the lock was held"

# Any other failure of the package manager ends at once.
cat > "$work/bin/apt-get" <<'SH'
#!/usr/bin/env bash
echo "E: Unable to locate package absent" >&2
exit 100
SH
start=$SECONDS
if "$script" "$work/list" 2>/dev/null; then fail "a failing apt-get passed"; fi
[ $((SECONDS - start)) -lt 3 ] || fail "retried a failure that is not a lock"
echo "PASS"
