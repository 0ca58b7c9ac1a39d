#!/usr/bin/env bash
# Runs a command against a private Xvfb server, so that tests grabbing keys
# or moving windows never meet each other. The server gets a 24-bit screen
# and the composite extension, which translucent windows need.
set -u
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 1; }
fdfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1440x900x24 +extension Composite -nolisten tcp -noreset 3>"$fdfile" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -f "$fdfile"' EXIT
for _ in $(seq 1 100); do
    [ -s "$fdfile" ] && break
    sleep 0.05
done
display=$(head -n1 "$fdfile")
[ -n "$display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"
# Not a Wayland session either, or the global keys would go to the
# desktop's portal of the session the tests were started from.
unset QT_QPA_PLATFORM WAYLAND_DISPLAY XDG_SESSION_TYPE
"$@"
