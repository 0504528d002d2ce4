#!/usr/bin/env bash
# Runs one command on a private X server of its own: Xvfb picks a free display
# itself and reports it through -displayfd, so parallel test processes never
# race for a display number the way `xvfb-run -a` does.
set -euo pipefail

# Listing a test program's tests (done at build time) needs no display.
for arg in "$@"; do
  if [ "$arg" = "--gtest_list_tests" ]; then
    exec "$@"
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/voralix-xvfb.XXXXXX")
: > "$work/display"
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 3>"$work/display" >"$work/log" 2>&1 &
xvfb_pid=$!
cleanup() {
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The display number arrives as one line once the server accepts clients.
display=""
for _ in $(seq 1 600); do
  if read -r display < "$work/display" && [ -n "$display" ]; then
    break
  fi
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "Xvfb did not start:" >&2
    cat "$work/log" >&2
    exit 1
  fi
  sleep 0.05
done
if [ -z "$display" ]; then
  echo "Xvfb reported no display" >&2
  exit 1
fi

# No window manager, no accessibility bus and no desktop session: the
# program's windows stand exactly where it puts them.
status=0
env DISPLAY=":$display" GDK_BACKEND=x11 NO_AT_BRIDGE=1 "$@" || status=$?
exit "$status"
