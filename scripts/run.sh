#!/usr/bin/env bash
# Builds the demo and runs it from its own folder, where it finds its vertex programs and
# writes its run log and screenshots. Without a display it runs the shadow tour instead,
# which draws the same frame offscreen with every technique and saves the pictures.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cmake --build build -j"$(nproc)" --target shadow-tour
  echo "No display: running the shadow tour offscreen instead of the demo."
  build/shadow-tour --out build/tour
  echo "The pictures are in build/tour/ (one per technique, and contact-sheet.png)."
  exit 0
fi
cmake --build build -j"$(nproc)" --target shadow-volumes
cd build
exec ./shadow-volumes
