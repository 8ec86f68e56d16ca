#!/usr/bin/env bash
# Builds the Debian packages into build/ and checks them as Debian would: lintian (no errors, and no
# warnings either), the desktop entry, the software-centre data, the icons, the service unit and the
# man pages; then unpacks both into a scratch root and runs the programs from there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --packaging
bash scripts/build.sh marlix-lobby marlix-plonk marlix-lobbyd marlix_desktop_files
rm -f build/marlix-lobby_*.deb build/marlix-lobbyd_*.deb
(cd build && cpack -G DEB)

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
for deb in build/marlix-lobby_*.deb build/marlix-lobbyd_*.deb; do
    echo "== $deb"
    dpkg-deb --field "$deb"
    lintian --fail-on error,warning "$deb"
    dpkg-deb -x "$deb" "$root"
done

app=example.marlix.Lobby
desktop-file-validate "$root/usr/share/applications/$app.desktop"
appstreamcli validate --no-net --explain "$root/usr/share/metainfo/$app.metainfo.xml"
for size in 16 22 24 32 48 64 128 256; do
    test -s "$root/usr/share/icons/hicolor/${size}x${size}/apps/$app.png"
done
test -s "$root/usr/share/icons/hicolor/scalable/apps/$app.svg"
# The unit as installed, its program taken from the scratch root (the man page it names is not
# installed on this machine).
unit="$root/marlix-lobbyd.service"
sed "s#/usr/bin/marlix-lobbyd#$root/usr/bin/marlix-lobbyd#" "$root/lib/systemd/system/marlix-lobbyd.service" >"$unit"
systemd-analyze verify --man=no "$unit"
systemd-analyze security --offline=yes --threshold=20 "$unit" | tail -n 1

"$root/usr/bin/marlix-lobbyd" --version
"$root/usr/bin/marlix-lobbyd" --help >/dev/null
"$root/usr/games/marlix-lobby" --version
"$root/usr/games/marlix-lobby" --help >/dev/null
for page in man6/marlix-lobby.6.gz man6/marlix-plonk.6.gz man8/marlix-lobbyd.8.gz; do
    LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$root/usr/share/man/$page" >/dev/null
done
echo "Both packages are in build/ and pass their checks."
