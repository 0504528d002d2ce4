#!/usr/bin/env bash
# Installs what is needed, builds the program and starts it: the VORALIX
# window (needs a desktop session, that is an X or Wayland display).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORALIX_BUILD_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target voralix
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "built build/app/voralix; no display to start it on (DISPLAY is not set)" >&2
  exit 1
fi
exec ./build/app/voralix
