#!/bin/sh
# Runs a command on a headless Wayland desktop of its own: sway, PipeWire and the desktop
# portals (wlr for screen pictures, gtk for the access checks the Screenshot portal relies on)
# on a private session bus. sway refuses to run as root, so under root the command runs as an
# unprivileged user made for the purpose.
#   with_sway.sh COMMAND [ARGS...]
set -eu
here="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"

if [ "${1:-}" = "--inside" ]; then
  shift
  run="$(mktemp -d)"
  export XDG_RUNTIME_DIR="$run" XDG_CURRENT_DESKTOP=sway:GNOME XDG_SESSION_TYPE=wayland
  export WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman
  printf 'output HEADLESS-1 resolution 1440x900\n' > "$run/sway.conf"
  sway -c "$run/sway.conf" > "$run/sway.log" 2>&1 &
  pids=$!
  # The document portal may have mounted its file system in there.
  trap 'kill $pids 2>/dev/null || true; fusermount3 -uz "$run/doc" 2>/dev/null || true; rm -rf "$run"' EXIT
  for _ in $(seq 100); do
    socket="$(ls "$run" | grep -E '^wayland-[0-9]+$' | head -n 1 || true)"
    [ -n "$socket" ] && break
    sleep 0.05
  done
  [ -n "$socket" ] || { echo "with_sway: sway did not start" >&2; cat "$run/sway.log" >&2; exit 1; }
  export WAYLAND_DISPLAY="$socket"
  dbus-update-activation-environment WAYLAND_DISPLAY XDG_RUNTIME_DIR XDG_CURRENT_DESKTOP
  pipewire > "$run/pipewire.log" 2>&1 & pids="$pids $!"
  /usr/libexec/xdg-desktop-portal-wlr > "$run/portal-wlr.log" 2>&1 & pids="$pids $!"
  /usr/libexec/xdg-desktop-portal-gtk > "$run/portal-gtk.log" 2>&1 & pids="$pids $!"
  /usr/libexec/xdg-desktop-portal -r > "$run/portal.log" 2>&1 & pids="$pids $!"
  # Ready once the portal offers screen pictures.
  . "$(dirname "$here")/portal_ready.sh"
  wait_for_screenshot_portal
  status=0
  "$@" || status=$?
  exit $status
fi

if [ "$(id -u)" = 0 ]; then
  user=quib-wayland-test
  id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
  home="$(mktemp -d)"
  chown "$user" "$home"
  status=0
  runuser -u "$user" -- env HOME="$home" dbus-run-session -- "$here" --inside "$@" || status=$?
  rm -rf "$home"
  exit $status
fi
exec dbus-run-session -- "$here" --inside "$@"
