# Sourced by the scripts that drive the program's real GTK widgets: makes
# the private folder `work`, starts a private X server and openbox in an
# empty desktop session under it, and stops both and removes the folder on
# exit. Set `session_name` before sourcing; gives `fail`, `wait_for` and the
# array `pids`, whose processes are stopped on exit.
for tool in Xvfb openbox xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/voralix-$session_name.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The probe's own lines go to *.out and *.err in the folder: shown with the fault.
fail() { echo "FAILED: $*" >&2; for f in "$work"/*.out "$work"/*.err; do [ -f "$f" ] && { echo "== $f" >&2; cat "$f" >&2; }; done; exit 1; }

# wait_for LIMIT_SECONDS DESCRIPTION COMMAND...: a limit reached is a fault.
wait_for() {
  local limit=$1 what=$2; shift 2
  for _ in $(seq 1 $((limit * 20))); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.05
  done
  fail "gave up waiting for $what"
}

: > "$work/display"
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 60 "the X server" test -s "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"

# A private, empty desktop session: no stored chooser state, no portal, no bus.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime"
export GSETTINGS_BACKEND=memory GTK_USE_PORTAL=0 NO_AT_BRIDGE=1 GDK_BACKEND=x11
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
wait_for 60 "the window manager" wm_ready
