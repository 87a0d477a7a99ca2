#!/bin/sh
# Runs a command on a headless GNOME desktop of its own: GNOME Shell on a virtual monitor, with
# XWayland for X11 clients, PipeWire and the desktop portals (GNOME's backends only) on a private
# session bus, and an empty private system bus. Under root the command runs as an unprivileged
# user made for the purpose, as on a real desktop. Inside, DISPLAY names the shell's XWayland
# and QUIB_GNOME_SHELL_PID the shell. Without GNOME Shell the command still runs, offscreen,
# with QUIB_DESKTOP_MISSING telling why, so its tests can skip.
#   with_gnome.sh COMMAND [ARGS...]
set -eu
here="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"

for need in gnome-shell /usr/libexec/xdg-desktop-portal-gnome; do
  if ! command -v "$need" >/dev/null 2>&1; then
    QUIB_DESKTOP_MISSING="$need is not installed (scripts/install-deps.sh installs it)" \
      QT_QPA_PLATFORM=offscreen exec "$@"
  fi
done

has_name() {
  gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m org.freedesktop.DBus.NameHasOwner "$1" \
    2>/dev/null | grep -q true
}

if [ "${1:-}" = "--inside" ]; then
  shift
  run="$(mktemp -d)"
  export XDG_RUNTIME_DIR="$run" XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland
  # Where the machine has seats, the shell looks for the system bus and dies without one.
  dbus-daemon --session --nofork --address="unix:path=$run/system_bus" >/dev/null 2>&1 &
  pids=$!
  trap 'kill $pids 2>/dev/null || true; fusermount3 -uz "$run/doc" 2>/dev/null || true; rm -rf "$run"' EXIT
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$run/system_bus"
  for _ in $(seq 100); do [ -S "$run/system_bus" ] && break; sleep 0.05; done
  # QUIB_GNOME_PICTURES=1: the shell lets its own screenshot call be used (unsafe mode), so a run
  # can take pictures of the shell's dialogs while they wait for an answer. For looking only.
  gnome-shell --headless --wayland --virtual-monitor 1440x900 ${QUIB_GNOME_PICTURES:+--unsafe-mode} >"$run/shell.log" 2>&1 &
  shell=$!
  pids="$pids $shell"
  for _ in $(seq 200); do
    [ -S "$run/wayland-0" ] && break
    sleep 0.05
  done
  [ -S "$run/wayland-0" ] || { echo "with_gnome: GNOME Shell did not start" >&4; cat "$run/shell.log" >&4; exit 1; }
  export WAYLAND_DISPLAY=wayland-0 QUIB_GNOME_SHELL_PID=$shell
  # The shell's own services come a few seconds after its socket.
  for _ in $(seq 200); do
    has_name org.gnome.Mutter.RemoteDesktop && has_name org.gnome.Shell.Screenshot && break
    sleep 0.1
  done
  # The X display of the shell's XWayland (started when the first X11 client comes).
  display="$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$run/shell.log" | head -n 1)"
  [ -n "$display" ] || { echo "with_gnome: GNOME Shell offers no XWayland" >&4; cat "$run/shell.log" >&4; exit 1; }
  export DISPLAY="$display"
  auth="$(ls "$run"/.mutter-Xwaylandauth.* 2>/dev/null | head -n 1 || true)"
  [ -n "$auth" ] && export XAUTHORITY="$auth"
  # Only GNOME's portal backends: other desktops' installed backends would fill GNOME's gaps.
  mkdir -p "$run/portals"
  for portal in gnome.portal gnome-shell.portal gtk.portal; do
    [ -f "/usr/share/xdg-desktop-portal/portals/$portal" ] && cp "/usr/share/xdg-desktop-portal/portals/$portal" "$run/portals/"
  done
  export XDG_DESKTOP_PORTAL_DIR="$run/portals"
  dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY XAUTHORITY XDG_RUNTIME_DIR XDG_CURRENT_DESKTOP XDG_SESSION_TYPE \
    XDG_DESKTOP_PORTAL_DIR DBUS_SYSTEM_BUS_ADDRESS
  pipewire & pids="$pids $!"
  /usr/libexec/xdg-desktop-portal-gnome & pids="$pids $!"
  for _ in $(seq 100); do has_name org.freedesktop.impl.portal.desktop.gnome && break; sleep 0.1; done
  /usr/libexec/xdg-desktop-portal -r & pids="$pids $!"
  # Screen pictures without the shell's first-time question (a test may clear it to see it).
  for _ in $(seq 100); do has_name org.freedesktop.impl.portal.PermissionStore && break; sleep 0.1; done
  gdbus call --session -d org.freedesktop.impl.portal.PermissionStore -o /org/freedesktop/impl/portal/PermissionStore \
    -m org.freedesktop.impl.portal.PermissionStore.SetPermission screenshot true screenshot '' "['yes']" >/dev/null
  # Ready once the portal offers screen pictures.
  . "$(dirname "$here")/portal_ready.sh"
  wait_for_screenshot_portal
  status=0
  "$@" 1>&3 2>&4 3>&- 4>&- || status=$?
  exit $status
fi

. "$(dirname "$here")/desktop_session.sh"
run_desktop_session with_gnome "$here" "$@"
