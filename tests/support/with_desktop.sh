#!/bin/sh
# Runs a command on a desktop of its own: a private X server with the openbox window manager,
# for tests and benchmarks that need real focus, stacking and activation rules.
#   with_desktop.sh COMMAND [ARGS...]
set -eu
dir="$(mktemp -d)"
trap 'kill "$wm" "$xvfb" 2>/dev/null || true; rm -rf "$dir"' EXIT

# The server picks a free display number itself and writes it to the pipe.
exec 3>"$dir/display"
Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
[ -s "$dir/display" ] || { echo "with_desktop: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$dir/display")"

openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# Ready once it names itself on the root window.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.05
done

status=0
"$@" || status=$?
exit $status
