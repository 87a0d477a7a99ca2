#!/bin/sh
# Runs a command on a desktop of its own: a private X server with the openbox window manager,
# for tests and benchmarks that need real focus, stacking and activation rules.
#   with_desktop.sh COMMAND [ARGS...]
# QUIB_DESKTOP_SCREEN sets the screen (default 1440x900x24); QUIB_DESKTOP_MONITORS cuts it into
# monitors, "WxH+X+Y" each, separated by spaces, the primary one marked with a leading "*".
set -eu
dir="$(mktemp -d)"
trap 'kill "$wm" "$xvfb" 2>/dev/null || true; rm -rf "$dir"' EXIT

# The server picks a free display number itself and writes it to the pipe.
exec 3>"$dir/display"
Xvfb -displayfd 3 -screen 0 "${QUIB_DESKTOP_SCREEN:-1440x900x24}" -nolisten tcp >/dev/null 2>&1 &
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

# After the window manager: the server forgets monitors when its last client leaves.
set -f
# The screen's one output goes with the primary monitor, so the others can go away alone.
owner=0
monitor=0
for geometry in ${QUIB_DESKTOP_MONITORS:-}; do
  case "$geometry" in \**) owner=$monitor ;; esac
  monitor=$((monitor + 1))
done
monitor=0
for geometry in ${QUIB_DESKTOP_MONITORS:-}; do
  name="M$monitor"
  case "$geometry" in \**) name="*$name"; geometry="${geometry#\*}" ;; esac
  # xrandr wants millimetres too: about 96 points per inch.
  size="${geometry%%+*}"
  w="${size%x*}"; h="${size#*x}"
  output=none
  [ "$monitor" = "$owner" ] && output=screen
  xrandr --setmonitor "$name" "$w/$((w * 254 / 960))x$h/$((h * 254 / 960))+${geometry#*+}" "$output" >/dev/null
  monitor=$((monitor + 1))
done
set +f

status=0
"$@" || status=$?
exit $status
