#!/usr/bin/env bash
# Installs the Debian packages that building and testing need; does nothing when all are present.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libfreetype-dev libfontconfig-dev fontconfig
  fonts-liberation fonts-dejavu-core fonts-dejavu-extra
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev
  xvfb xauth xdotool x11-utils
  libpng-dev zlib1g-dev libdeflate-dev libharfbuzz-dev libspng-dev libstb-dev
  python3-pil netpbm pngcheck xfonts-utils love
  fonts-wqy-microhei optipng
  clang libclang-rt-14-dev
  mandoc groff-base desktop-file-utils appstream bash-completion
  dpkg-dev fakeroot lintian file
  time
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
