#!/usr/bin/env bash
# Builds the program and saves PNG screenshots of the main dialog, of the
# About dialog, of a filled list with the progress dialog in the middle of
# a run, of the status line that run leaves and of "Pages..." with a scan's
# pages as pictures, taken on a private Xvfb
# server (no window manager, so the windows show without a title bar). docs/main-dialog.png, shown in the README, is
# the first of them. Usage: scripts/screenshot.sh [FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
out=$(realpath -m "${1:-build-screenshots/screenshots}")
cmake -S . -B build-screenshots -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-screenshots -j "$(nproc)" --target voralix-screenshot-tour
mkdir -p "$out"
# The tour starts the program as a person would, settings included: give it
# a settings folder of its own, so that neither the person's remembered
# folders reach the pictures nor the tour's reach the person.
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
XDG_CONFIG_HOME="$config" bash tests/app/run-with-xvfb.sh ./build-screenshots/tests/app/voralix-screenshot-tour "$out"
