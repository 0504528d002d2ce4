#!/usr/bin/env bash
# The main window's answers while the pages pane works (voralix-bench-pane):
# a file of 200 A4 pages selected, scrolled through to the end, and a folder
# of 1000 small files added. Runs on a private Xvfb with a settings folder of
# its own; removes everything it wrote. Not run in CI.
#   bench/pane.sh [--pages N] [--files N] [--build DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build" args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --pages|--files) args+=("$1" "$2"); shift 2 ;;
    *) echo "usage: bench/pane.sh [--pages N] [--files N] [--build DIR]" >&2; exit 2 ;;
  esac
done
cmake --build "$build" -j 4 --target voralix-bench-pane >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/voralix-bench-pane.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/config" "$work/files"
XDG_CONFIG_HOME="$work/config" bash "$here/tests/app/run-with-xvfb.sh" \
  "$build/bench/voralix-bench-pane" "$work/files" "${args[@]}" 2> >(grep -v -e '^$' -e 'Gtk-' >&2)
