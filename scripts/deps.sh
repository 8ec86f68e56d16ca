#!/usr/bin/env bash
# Installs the Debian packages the client and the server need to build, test and run; quick when all are there.
# With --packaging, also the tools that make and check the Debian packages (scripts/package.sh).
set -euo pipefail

packages=(
    g++ cmake ninja-build ccache pkg-config
    qt6-base-dev qt6-multimedia-dev libbenchmark-dev
    libasio-dev libssl-dev openssl libsqlite3-dev libsodium-dev libpq-dev postgresql
    redis-server libhiredis-dev nats-server libnats-dev
    fonts-dejavu-core clang-format python3 procps
    xvfb xauth openbox dbus-daemon
    clang libclang-rt-14-dev
)
if [ "${1:-}" = "--packaging" ]; then
    packages+=(dpkg-dev fakeroot file lintian desktop-file-utils appstream systemd man-db)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
