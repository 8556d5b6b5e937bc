#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Runs apt-get only when something is missing, with sudo when not root.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev qt6-svg-dev libgl-dev
  qt6-translations-l10n
  libsqlite3-dev libcurl4-openssl-dev libarchive-dev libssl-dev
  libbenchmark-dev googletest time
  poppler-utils libxml2-dev libxml2-utils python3 python3-stdnum zbar-tools
  xvfb xauth fonts-dejavu-core
  clang-16 libclang-rt-16-dev
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "Missing packages (${missing[*]}) and no sudo: install them as root." >&2
    exit 1
  fi
  SUDO="sudo"
fi
# sudo drops the environment, so the variable goes on the command itself.
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
