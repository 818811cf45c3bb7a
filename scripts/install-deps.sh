#!/usr/bin/env bash
# Installs the Debian 12 packages narrowby needs to build, test and run; skips apt when they
# are all there already.
set -euo pipefail
packages=(
  build-essential cmake pkg-config git ccache
  qt6-base-dev libgl-dev fonts-ipafont-gothic libuchardet-dev
  libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev
  libicu-dev qt6-translations-l10n
  libmigemo-dev libmigemo1 cmigemo-common cmigemo libvectorscan-dev
  xvfb xauth xdotool xclip x11-utils dbus dbus-x11 python3-pyatspi python3-xlib at-spi2-core imagemagick
  desktop-file-utils
  dpkg-dev go-md2man gzip lintian appstream bash-completion man-db
  # test: IMEMODE with a real input method (tests/e2e/input_method_test.sh)
  fcitx5 fcitx5-mozc fcitx5-frontend-qt6
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
