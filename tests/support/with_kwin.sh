#!/bin/sh
# Runs a command on a headless KDE Wayland desktop of its own: KWin on a virtual output,
# PipeWire and the desktop portals (KDE's backend, which takes screen pictures through KWin) on a
# private session bus. Under root the command runs as an unprivileged user made for the purpose,
# as on a real desktop. Without KWin the command still runs, offscreen, with
# QUIB_DESKTOP_MISSING telling why, so its tests can skip.
#   with_kwin.sh COMMAND [ARGS...]
set -eu
here="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"

if ! command -v kwin_wayland >/dev/null 2>&1; then
  QUIB_DESKTOP_MISSING="kwin_wayland is not installed (scripts/install-deps.sh installs it)" \
    QT_QPA_PLATFORM=offscreen exec "$@"
fi

if [ "${1:-}" = "--inside" ]; then
  shift
  run="$(mktemp -d)"
  export XDG_RUNTIME_DIR="$run" XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland
  # kwin_wayland carries a file capability (to raise its own limits); where that capability is
  # outside the bounding set, as in containers, the kernel refuses to run it at all. A copy
  # without the capability runs anywhere; KWin only needs its name to end in kwin_wayland.
  cp "$(command -v kwin_wayland)" "$run/kwin_wayland"
  "$run/kwin_wayland" --virtual --width 1440 --height 900 --no-lockscreen --socket wayland-0 &
  pids=$!
  # The document portal may have mounted its file system in there.
  trap 'kill $pids 2>/dev/null || true; fusermount3 -uz "$run/doc" 2>/dev/null || true; rm -rf "$run"' EXIT
  for _ in $(seq 200); do
    [ -S "$run/wayland-0" ] && break
    sleep 0.05
  done
  [ -S "$run/wayland-0" ] || { echo "with_kwin: KWin did not start" >&4; exit 1; }
  export WAYLAND_DISPLAY=wayland-0
  # KDE's portal saves each screen picture in the user's Pictures folder and fails without it.
  mkdir -p "$HOME/Pictures"
  dbus-update-activation-environment WAYLAND_DISPLAY XDG_RUNTIME_DIR XDG_CURRENT_DESKTOP XDG_SESSION_TYPE
  pipewire & pids="$pids $!"
  # KDE's backend is started here rather than by the bus, so that it stops with the rest; it owns
  # its name before the portal looks for it.
  kde_portal="$(sed -n 's/^Exec=//p' /usr/share/dbus-1/services/org.freedesktop.impl.portal.desktop.kde.service)"
  "$kde_portal" & pids="$pids $!"
  for _ in $(seq 100); do
    gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m org.freedesktop.DBus.NameHasOwner \
      org.freedesktop.impl.portal.desktop.kde 2>/dev/null | grep -q true && break
    sleep 0.1
  done
  /usr/libexec/xdg-desktop-portal -r & pids="$pids $!"
  # Ready once the portal offers screen pictures.
  . "$(dirname "$here")/portal_ready.sh"
  wait_for_screenshot_portal
  status=0
  "$@" 1>&3 2>&4 3>&- 4>&- || status=$?
  exit $status
fi

. "$(dirname "$here")/desktop_session.sh"
run_desktop_session with_kwin "$here" "$@"
