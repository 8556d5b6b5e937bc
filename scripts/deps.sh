#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Runs apt-get only when something is missing, with sudo when not root.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6charts6-dev libqt6svg6-dev libgl-dev
  libsqlite3-dev libcurl4-openssl-dev libarchive-dev
  libbenchmark-dev googletest
  poppler-utils libxml2-utils python3 python3-stdnum
  xvfb xauth fonts-dejavu-core
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
