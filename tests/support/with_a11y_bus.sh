#!/bin/sh
# Runs a command with a session bus of its own, on which the accessibility bus starts when first
# asked (at-spi2-core's bus launcher and registry are activated by name), in private runtime and
# cache folders so that its socket is nobody else's. Run it inside with_desktop.sh, so that the
# launcher and the applications find the same X display.
#   with_a11y_bus.sh COMMAND [ARGS...]
set -eu
dir="$(mktemp -d)"
# GTK applications may start the document portal, which mounts its file system in there.
trap 'fusermount3 -uz "$dir/runtime/doc" 2>/dev/null || true; rm -rf "$dir" 2>/dev/null || true' EXIT
mkdir -m 700 "$dir/runtime" "$dir/cache"
export XDG_RUNTIME_DIR="$dir/runtime" XDG_CACHE_HOME="$dir/cache"
# GTK applications would also ask the desktop's settings and portal services; there are none.
export GTK_USE_PORTAL=0 NO_AT_BRIDGE=0
# The desktop settings the bus launcher keeps its switch in stay the test's own.
export GSETTINGS_BACKEND=memory
status=0
dbus-run-session -- "$@" 2>"$dir/bus.log" || status=$?
[ "$status" -eq 0 ] || cat "$dir/bus.log" >&2
exit $status
