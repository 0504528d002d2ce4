#!/usr/bin/env bash
# Builds the program and saves PNG screenshots of the main dialog, of the
# About dialog, of a filled list with the progress dialog in the middle of
# a run, of the status line that run leaves and of the pages of a scan, taken
# on a private Xvfb server (no window manager, so the windows show without a
# title bar), once for each language asked for: FOLDER/en/, FOLDER/de/.
# docs/main-dialog.png and docs/main-dialog-de.png, shown in the README, are
# the first of each. Usage: scripts/screenshot.sh [FOLDER [LANGUAGE...]]
# (languages en and de; both when none is given).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
out=$(realpath -m "${1:-build-screenshots/screenshots}")
shift || true
languages=("$@")
[ ${#languages[@]} -gt 0 ] || languages=(en de)
cmake -S . -B build-screenshots -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-screenshots -j "$(nproc)" --target voralix-screenshot-tour voralix_catalogs
# The tour starts the program as a person would, settings included: give it
# a settings folder of its own, so that neither the person's remembered
# folders reach the pictures nor the tour's reach the person.
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
for language in "${languages[@]}"; do
  case "$language" in
    en) locale=C.UTF-8 ;;
    de) locale=de_DE.UTF-8 ;;
    *) echo "no screenshots for language '$language' (en or de)" >&2; exit 2 ;;
  esac
  mkdir -p "$out/$language"
  rm -rf "${config:?}"/*
  LC_ALL=$locale LANGUAGE=$language XDG_CONFIG_HOME="$config" \
    bash tests/app/run-with-xvfb.sh ./build-screenshots/tests/app/voralix-screenshot-tour "$out/$language"
done
