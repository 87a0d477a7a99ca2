#!/usr/bin/env bash
# Installs everything Velmora Quib needs to build, run and test on Debian 12.
# Idempotent: when every package is already there it does nothing and prints nothing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git curl ca-certificates
  # UI engine, coroutines, JSON
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6opengl6-dev qcoro-qt6-dev nlohmann-json3-dev
  # speech fallback (its CMake config needs qt6-declarative-dev) and multimedia
  qt6-speech-dev qt6-declarative-dev qt6-speech-speechd-plugin speech-dispatcher speech-dispatcher-espeak-ng
  qt6-multimedia-dev libqt6multimedia6 qt6-wayland
  # OCR, voice, pitch
  libtesseract-dev tesseract-ocr tesseract-ocr-spa tesseract-ocr-eng libespeak-ng-dev espeak-ng libsoundtouch-dev
  # X11 input, hot keys, active window; window shapes and the compositing manager's selection
  libx11-dev libxtst-dev x11-utils xdotool libxcb-shape0-dev libxfixes-dev
  # Wayland: which window is in front, from the compositor (wayland-client and its scanner); Qt's
  # platform interface (private header) hands over the surface that becomes a layer surface
  libwayland-dev qt6-base-private-dev
  # what the actions run: xdg-open (addresses, files) and gio (launching applications); gsettings
  # writes Quib's keys into GNOME's keyboard settings, whose schemas the tests read
  xdg-utils libglib2.0-bin gnome-settings-daemon-common gsettings-desktop-schemas
  # unpacks the speech recognizer's model during setup
  unzip
  # the own server's key in the desktop's secret service: libsecret is opened at first use, its
  # headers build the module; the tests unlock GNOME Keyring on a private bus
  libsecret-1-0 libsecret-1-dev gnome-keyring
  # the desktop's named alert sounds (the host's system sounds)
  sound-theme-freedesktop
  # tests: GoogleTest, loopback HTTP, X server, audio daemon, fonts
  libgtest-dev libgmock-dev libcpp-httplib-dev libssl-dev xvfb xauth pulseaudio pulseaudio-utils sox
  # tests: a TLS front for a model server of one's own (certificates made with openssl)
  stunnel4 openssl
  # tests: a compositing manager, an XEmbed tray, a private session bus for a StatusNotifier host
  xcompmgr trayer dbus-daemon
  # tests and benchmarks on a desktop of their own: a window manager (tests/support/with_desktop.sh)
  openbox
  # tests: xrandr, to cut the test's screen into several monitors
  x11-xserver-utils
  # tests: a headless Wayland desktop with the real desktop portals (screen reading on Wayland)
  sway pipewire xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk grim
  # tests: keys typed on sway through a virtual keyboard (Quib's overlay input row)
  wtype
  # tests: the same on headless KWin with KDE's portal; its screenshot dialog (built even when it
  # is not shown) needs Qt 5's Wayland plugin, these QML modules and plasma-workspace's dialogs
  kwin-wayland xdg-desktop-portal-kde qtwayland5 qml-module-qtquick-layouts qml-module-qtquick-controls2
  qml-module-org-kde-kirigami2 plasma-workspace
  # tests: the same on headless GNOME Shell (mutter, XWayland) with GNOME's portal backend
  gnome-shell xdg-desktop-portal-gnome
  fonts-dejavu-core fonts-noto-color-emoji procps
  # the accessibility bus (what applications say they show), and real applications to read
  # through it in the tests and the benchmark: GTK 3 dialogs and an editor, and a terminal that
  # tells nothing
  at-spi2-core zenity mousepad xterm
  # the benchmark: a browser reading local pages through the same bus
  firefox-esr
  # the Debian package: dependencies from the binaries, building and checking it
  dpkg-dev lintian
)

# libvosk comes from the npm registry: npm may come from Debian or be on the machine already
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# libvosk: a prebuilt library shipped inside the npm package "vosk" (npm checks its integrity).
root="$(cd "$(dirname "$0")/.." && pwd)"
vosk_dir="$root/third_party/vosk"
if [ ! -f "$vosk_dir/libvosk.so" ]; then
  echo "install-deps: fetching libvosk from npm"
  tmp="$(mktemp -d)"
  (cd "$tmp" && npm install --silent --no-audit --no-fund --ignore-scripts vosk@0.3.39 >/dev/null 2>&1) || {
    echo "install-deps: npm could not install vosk; speech recognition will be unavailable" >&2; rm -rf "$tmp"; exit 0; }
  mkdir -p "$vosk_dir"
  cp "$tmp/node_modules/vosk/lib/linux-x86_64/libvosk.so" "$vosk_dir/" 2>/dev/null || \
    echo "install-deps: libvosk.so not found in the npm package" >&2
  rm -rf "$tmp"
fi
