# Sourced by the headless desktop launchers that keep the desktop's own output apart
# (with_kwin.sh, with_gnome.sh).

# Runs LAUNCHER --inside COMMAND... on a session bus of its own — as an unprivileged test user
# when run as root, since the compositors refuse root — and exits with the command's status. What
# the bus starts and the desktop write goes to a log, shown when the command fails (services the
# bus starts may outlive the command); only the command writes to our output (descriptors 3, 4).
run_desktop_session() {
  name="$1" launcher="$2"
  shift 2
  log="$(mktemp)"
  status=0
  if [ "$(id -u)" = 0 ]; then
    user=quib-wayland-test
    id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
    home="$(mktemp -d)"
    chown "$user" "$home"
    runuser -u "$user" -- env HOME="$home" dbus-run-session -- "$launcher" --inside "$@" 3>&1 4>&2 >"$log" 2>&1 ||
      status=$?
    rm -rf "$home"
  else
    dbus-run-session -- "$launcher" --inside "$@" 3>&1 4>&2 >"$log" 2>&1 || status=$?
  fi
  [ $status = 0 ] || { echo "$name: the desktop's log:" >&2; cat "$log" >&2; }
  rm -f "$log"
  exit $status
}
