#!/usr/bin/env bash
# Builds the Debian package from a configured and built tree:
#   scripts/package-deb.sh BUILD_DIR OUTPUT_DIR   →   OUTPUT_DIR/velmora-quib_<version>_<arch>.deb
# The tree is `cmake --install`ed (stripped) into a staging folder under /usr; the libraries'
# dependencies are computed by dpkg-shlibdeps; the package is then checked by nothing here
# (lintian runs in the tests).
set -euo pipefail

build="$(cd "$1" && pwd)"
mkdir -p "$2"
out="$(cd "$2" && pwd)"
root_dir="$(cd "$(dirname "$0")/.." && pwd)"
packaging="$root_dir/packaging"

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || { echo "package-deb: no project version in $build/CMakeCache.txt" >&2; exit 1; }
arch="$(dpkg --print-architecture)"
name=velmora-quib

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
tree="$stage/tree"
cmake --install "$build" --prefix "$tree/usr" --strip >/dev/null

# Debian's documentation: copyright, changelog and the manual page, compressed as policy wants.
doc="$tree/usr/share/doc/$name"
install -d "$doc" "$tree/usr/share/man/man1"
install -m 644 "$packaging/copyright" "$doc/copyright"
# The changelog is dated by the last commit, so the same sources give the same package.
date="$(git -C "$root_dir" log -1 --format=%cD 2>/dev/null || date -R)"
printf '%s (%s) unstable; urgency=medium\n\n  * Versión %s.\n\n -- Velmora Quib <equipo@velmoraquib.app>  %s\n' \
  "$name" "$version" "$version" "$date" | gzip -9n > "$doc/changelog.gz"
gzip -9n < "$packaging/$name.1" > "$tree/usr/share/man/man1/$name.1.gz"
chmod 644 "$doc/changelog.gz" "$tree/usr/share/man/man1/$name.1.gz"
find "$tree" -type d -exec chmod 755 {} +

# Dependencies of the program and its libraries; ours are found in the package itself.
mkdir -p "$stage/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$name" "$name" > "$stage/debian/control"
mapfile -t elves < <(find "$tree" -type f \( -name '*.so' -o -path '*/bin/*' \))
shlibs="$(cd "$stage" && dpkg-shlibdeps -O -l"$tree/usr/lib/$name" "${elves[@]}" 2>/dev/null \
  | sed -n 's/^shlibs:Depends=//p')"

install -d "$tree/DEBIAN"
cat > "$tree/DEBIAN/control" <<CONTROL
Package: $name
Version: $version
Architecture: $arch
Maintainer: Velmora Quib <equipo@velmoraquib.app>
Installed-Size: $(du -sk --exclude=DEBIAN "$tree" | cut -f1)
Depends: $shlibs, qt6-qpa-plugins, xdg-utils, libglib2.0-bin, unzip, tesseract-ocr-spa, tesseract-ocr-eng
Recommends: speech-dispatcher, speech-dispatcher-espeak-ng, qt6-speech-speechd-plugin, sound-theme-freedesktop, fonts-noto-color-emoji, qt6-wayland
Section: utils
Priority: optional
Homepage: https://velmoraquib.app
Description: ayudante de escritorio que vive en tu pantalla
 Quib es un personaje animado en una pastillita flotante. Le hablas o le
 escribes en español y te responde en voz alta con un modelo de IA que
 funciona dentro de tu ordenador; también abre aplicaciones, direcciones,
 búsquedas, vídeos y música, lee la pantalla y, si le das permiso, hace clic,
 escribe y pulsa teclas por ti.
CONTROL
(cd "$tree" && find usr -type f -print0 | sort -z | xargs -0 md5sum > DEBIAN/md5sums)
chmod 644 "$tree/DEBIAN/control" "$tree/DEBIAN/md5sums"

deb="$out/${name}_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz -z6 --build "$tree" "$deb" >/dev/null
echo "$deb"
