#!/usr/bin/env bash
# Installs the Debian packages that are missing for what is asked: `run` for building and
# running the demo and the shadow tour, `test` for that and every test, `peers` for that and
# the engine peers that scripts/side-by-side.py measures against. Runs as root or through sudo.
set -euo pipefail

run=(
  cmake g++ make pkg-config
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri libegl-mesa0
  libsdl2-dev libx11-dev libfreetype-dev libfontconfig-dev fonts-liberation2 libpng-dev
  libdecor-0-plugin-1-cairo libassimp-dev
)
test=(
  "${run[@]}" clang python3
  libgtest-dev libbenchmark-dev
  xvfb xdotool x11-utils imagemagick weston binutils assimp-testmodels
)
peers=("${test[@]}" libirrlicht-dev libogre-1.12-dev)

case "${1:-}" in
  run) packages=("${run[@]}") ;;
  test) packages=("${test[@]}") ;;
  peers) packages=("${peers[@]}") ;;
  *) echo "usage: $0 run|test|peers" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "$0: installing packages needs root: run it as root, or install sudo" >&2
    exit 1
  fi
  sudo=(sudo)
fi
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
