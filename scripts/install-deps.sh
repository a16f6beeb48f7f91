#!/bin/sh
# Installs the Debian packages that the build and the tests need, when they
# are missing. As root it runs apt-get; otherwise it prints the one command to run.
# Usage: install-deps.sh [windows]
set -eu

need="cmake g++ make libgtest-dev pkg-config python3 groff-base"
if [ "${1:-}" = windows ]; then
    need="$need g++-mingw-w64-i686-win32 binutils-mingw-w64-i686"
fi

missing=""
for package in $need; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages:$missing" >&2
    echo "install them with: sudo apt-get install -y$missing" >&2
    exit 1
fi
echo "installing:$missing" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# shellcheck disable=SC2086
apt-get install -y -qq --no-install-recommends $missing >/dev/null
