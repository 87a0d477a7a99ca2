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
  "$run/kwin_wayland" --virtual --width 1440 --height 900 --no-lockscreen --socket wayland-0 \
    > "$run/kwin.log" 2>&1 &
  pids=$!
  # The document portal may have mounted its file system in there.
  trap 'kill $pids 2>/dev/null || true; fusermount3 -uz "$run/doc" 2>/dev/null || true; rm -rf "$run"' EXIT
  for _ in $(seq 200); do
    [ -S "$run/wayland-0" ] && break
    sleep 0.05
  done
  [ -S "$run/wayland-0" ] || { echo "with_kwin: KWin did not start" >&2; cat "$run/kwin.log" >&2; exit 1; }
  export WAYLAND_DISPLAY=wayland-0
  # KDE's portal saves each screen picture in the user's Pictures folder and fails without it.
  mkdir -p "$HOME/Pictures"
  # The portals are started by the bus when first asked, with this environment.
  dbus-update-activation-environment WAYLAND_DISPLAY XDG_RUNTIME_DIR XDG_CURRENT_DESKTOP XDG_SESSION_TYPE
  pipewire > "$run/pipewire.log" 2>&1 & pids="$pids $!"
  # Ready once the portal offers screen pictures.
  for _ in $(seq 100); do
    gdbus call --session -d org.freedesktop.portal.Desktop -o /org/freedesktop/portal/desktop \
      -m org.freedesktop.DBus.Properties.Get org.freedesktop.portal.Screenshot version >/dev/null 2>&1 && break
    sleep 0.1
  done
  status=0
  "$@" || status=$?
  [ $status = 0 ] || { echo "with_kwin: KWin's log:" >&2; cat "$run/kwin.log" >&2; }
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
