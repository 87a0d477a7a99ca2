#!/bin/sh
# Runs a command on a session bus of its own, in private HOME, runtime and config folders:
#   with_keyring.sh COMMAND [ARGS...]        with GNOME Keyring's secret service, unlocked
#   with_keyring.sh --none COMMAND [ARGS...] with no secret service on the bus at all
#   with_keyring.sh --refusing COMMAND [ARGS...] with GNOME Keyring but no keyring to store into
#     and no display to ask the user on, so every store is refused
set -eu
mode=keyring
case "${1:-}" in
  --none) mode=none; shift ;;
  --refusing) mode=refusing; shift; unset DISPLAY WAYLAND_DISPLAY ;;
esac
dir="$(mktemp -d)"
cleanup() {
  [ -n "${bus_pid:-}" ] && kill "$bus_pid" 2>/dev/null || true
  rm -rf "$dir" 2>/dev/null || true
}
trap cleanup EXIT
mkdir -m 700 "$dir/home" "$dir/runtime" "$dir/config" "$dir/data"
export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data"

# A bus that starts no service by name: only what is started here is on it.
cat >"$dir/bus.conf" <<CONF
<busconfig>
  <type>session</type>
  <listen>unix:path=$dir/runtime/bus</listen>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
CONF
dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile --nosyslog 2>"$dir/bus.log" &
bus_pid=$!
export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/runtime/bus"
for _ in $(seq 100); do [ -S "$dir/runtime/bus" ] && break; sleep 0.05; done

if [ "$mode" != none ]; then
  if [ "$mode" = keyring ]; then
    # --unlock reads the login keyring's password on stdin (and makes the keyring with it).
    echo "quib-test" | gnome-keyring-daemon --unlock --components=secrets >"$dir/keyring.env" 2>"$dir/keyring.log" || {
      cat "$dir/keyring.log" >&2; exit 1; }
  else
    gnome-keyring-daemon --start --components=secrets >"$dir/keyring.env" 2>"$dir/keyring.log" || {
      cat "$dir/keyring.log" >&2; exit 1; }
  fi
  # Its name comes on the bus a moment after the command returns.
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true" && break
    sleep 0.05
  done
fi
# The keyring daemon leaves with the bus, which goes when this script ends.
status=0
"$@" || status=$?
exit $status
