#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, and the npm packages of the PixiJS
# and LVGL tests; does nothing when all are present.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libfreetype-dev libfontconfig-dev fontconfig
  fonts-liberation fonts-dejavu-core fonts-dejavu-extra
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev
  xvfb xauth xdotool x11-utils
  libpng-dev zlib1g-dev libdeflate-dev libharfbuzz-dev libspng-dev libstb-dev libtomlplusplus-dev
  python3-pil netpbm pngcheck xfonts-utils love chromium
  fonts-wqy-microhei optipng python3-fonttools unicode-data fonts-font-awesome
  fonts-noto-color-emoji python3-freetype python3-numpy
  clang libclang-rt-14-dev
  mandoc groff-base desktop-file-utils appstream bash-completion
  dpkg-dev fakeroot lintian file
  time
  nodejs
)
# npm comes with nodejs from some sources, and as a package of its own from Debian's.
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The npm packages of the engine tests (PixiJS, puppeteer-core, the web's BMFont parsers) and
# of the LVGL tests (lv_font_conv), into build/npm (the tests that need them are skipped
# without them).
root="$(cd "$(dirname "$0")/.." && pwd)"
npm_dir="$root/build/npm"
if ! cmp -s "$root/tests/engines/pixi/package.json" "$npm_dir/package.json" ||
   [ ! -d "$npm_dir/node_modules/pixi.js" ] || [ ! -d "$npm_dir/node_modules/puppeteer-core" ] ||
   [ ! -d "$npm_dir/node_modules/lv_font_conv" ]; then
  if command -v npm >/dev/null; then
    mkdir -p "$npm_dir"
    cp "$root/tests/engines/pixi/package.json" "$npm_dir/package.json"
    npm install --prefix "$npm_dir" --no-audit --no-fund --loglevel=error ||
      echo "setup: npm could not install the engine and LVGL tests' packages; those tests will be skipped"
  else
    echo "setup: no npm; the PixiJS and lv_font_conv tests will be skipped"
  fi
fi
