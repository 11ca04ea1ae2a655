#!/usr/bin/env bash
# Builds the programs and runs the demo in build/, where it writes its run log and screenshots;
# its exit status is the demo's. Arguments go to the demo (see --help). Without a display it runs
# the shadow tour instead, which draws the same frame offscreen with every technique (or those
# named) and saves the pictures; the arguments go to the tour, which takes all of the demo's
# but --paused (its frames are held anyway).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHADOW_TESTS=OFF >/dev/null
# Everything the install puts in place, the model loader with the programs that start it.
cmake --build build -j"$(nproc)" --target shadow-volumes shadow-tour
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  args=()
  for arg in "$@"; do
    if [ "$arg" = --paused ]; then
      echo "No display: --paused is left out: the tour's frames are held anyway."
    else
      args+=("$arg")
    fi
  done
  echo "No display: running the shadow tour offscreen instead of the demo."
  status=0
  build/shadow-tour --out build/tour ${args[@]+"${args[@]}"} || status=$?
  [ "$status" -eq 0 ] && echo "The pictures are in build/tour/ (one per technique, and contact-sheet.png)."
  exit "$status"
fi
cd build
exec ./shadow-volumes "$@"
