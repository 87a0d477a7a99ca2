# Sourced by the headless desktop launchers (with_sway.sh, with_kwin.sh, with_gnome.sh).

# Waits until the desktop portal on the session bus offers screen pictures (up to 10 s).
wait_for_screenshot_portal() {
  for _ in $(seq 100); do
    gdbus call --session -d org.freedesktop.portal.Desktop -o /org/freedesktop/portal/desktop \
      -m org.freedesktop.DBus.Properties.Get org.freedesktop.portal.Screenshot version >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 0
}
