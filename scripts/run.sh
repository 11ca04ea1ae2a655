#!/usr/bin/env bash
# Builds the demo and runs it from its own folder, where it finds its vertex programs and
# writes its run log and screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target shadow-volumes
cd build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: the demo needs one (for example: xvfb-run -s '-screen 0 1024x768x24' scripts/run.sh)." >&2
  exit 1
fi
exec ./shadow-volumes
