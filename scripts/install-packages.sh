#!/usr/bin/env bash
# Installs the Debian packages the build, the demo and the tests need, where any is missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config python3
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri libegl-mesa0
  libsdl2-dev libx11-dev libfreetype-dev libfontconfig-dev fonts-liberation2
  libgtest-dev libbenchmark-dev libpng-dev
  xvfb xdotool x11-utils imagemagick gdb
  weston libdecor-0-plugin-1-cairo
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
