#!/usr/bin/env bash
# Builds the demo and runs it in build/, where it writes its run log and screenshots; its exit
# status is the demo's. Arguments go to the demo (see --help). Without a display it runs the
# shadow tour instead, which draws the same frame offscreen with every technique and saves the
# pictures.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHADOW_TESTS=OFF >/dev/null
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cmake --build build -j"$(nproc)" --target shadow-tour
  echo "No display: running the shadow tour offscreen instead of the demo."
  build/shadow-tour --out build/tour
  echo "The pictures are in build/tour/ (one per technique, and contact-sheet.png)."
  exit
fi
cmake --build build -j"$(nproc)" --target shadow-volumes
cd build
exec ./shadow-volumes "$@"
