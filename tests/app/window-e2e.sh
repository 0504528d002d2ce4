#!/usr/bin/env bash
# Drives the program's window with real keys on a private X server with a
# window manager (openbox), where only the real GTK widgets show the faults:
#  1. Closing the window with Alt+F4 during a run cancels the run as Cancel
#     does and then closes it: no PDF is written, nothing is opened.
#  2. At start the focus is in the list; F1 opens About, where the focus is
#     on "Ok": Space and Enter close it and the web link is never opened.
#  3. Alt+O (Add Folder) twice: the folder chooser opens each time in the
#     remembered folder, where Enter chooses it; Ctrl+O opens the file
#     chooser in its remembered folder, where a typed name and Enter add
#     that file; Alt+C closes the window.
# Usage: window-e2e.sh PROBE_PROGRAM. Exit 0 passed, 1 failed, 77 skipped.
set -euo pipefail
probe=$(realpath "$1")
session_name=window
. "$(dirname "$0")/x-session.sh"

# A stand-in for the desktop's opener records what it is asked to open.
mkdir -p "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s/opened"\n' "$work" > "$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"
: > "$work/opened"

# A one-pixel grey TIFF page, uncompressed: eight tags, the pixel at 110.
tiny_tiff() {
  local entry
  {
    printf 'II*\0\10\0\0\0'
    printf '\10\0'
    for entry in '\0\1\3\0\1\0\0\0\1\0\0\0' '\1\1\3\0\1\0\0\0\1\0\0\0' '\2\1\3\0\1\0\0\0\10\0\0\0' \
                 '\3\1\3\0\1\0\0\0\1\0\0\0' '\6\1\3\0\1\0\0\0\1\0\0\0' '\21\1\4\0\1\0\0\0\156\0\0\0' \
                 '\26\1\3\0\1\0\0\0\1\0\0\0' '\27\1\4\0\1\0\0\0\1\0\0\0'; do
      printf "$entry"
    done
    printf '\0\0\0\0\200'
  } > "$1"
}

start_probe() {  # start_probe NAME ARGS...: output in $work/NAME.out
  local name=$1; shift
  "$probe" "$@" > "$work/$name.out" 2>"$work/$name.err" &
  probe_pid=$!
  pids+=($probe_pid)
  wait_for 60 "the main window" xdotool search --onlyvisible --name '^VORALIX$'
  main=$(xdotool search --onlyvisible --name '^VORALIX$' | head -n1)
  focus_window "$main" "the main window"
}
# windowactivate --sync never returns for a window that is active already.
focus_window() {  # focus_window WINDOW DESCRIPTION
  xdotool windowactivate "$1" 2>/dev/null || true
  wait_for 30 "$2 to have the focus (active: $(xdotool getactivewindow 2>/dev/null || echo none), wanted $1)" test "$(xdotool getactivewindow)" = "$1"
}
said() { grep -qxF "$1" "$work/$2.out"; }
probe_ended() { ! kill -0 "$probe_pid" 2>/dev/null; }
activate() {  # activate WINDOW_NAME_PATTERN
  local w
  wait_for 60 "the window $1" xdotool search --onlyvisible --name "$1"
  w=$(xdotool search --onlyvisible --name "$1" | head -n1)
  focus_window "$w" "the window $1"
}

# 1. Alt+F4 during a run.
echo "closing during a run" >&2
mkdir -p "$work/run/out"
tiny_tiff "$work/run/scan.tif"
printf '[Output]\nFolder=%s/run/out/\nOpenAfterConvert=1\n' "$work" > "$XDG_CONFIG_HOME/voralix.conf"
WINDOW_PROBE_HOLD_RUN=1 start_probe run "$work/run/scan.tif"
xdotool key --clearmodifiers ctrl+Return
wait_for 60 "the run to start with Ctrl+Enter" said RUNNING run
focus_window "$main" "the main window during the run"
xdotool key --clearmodifiers alt+F4
for _ in $(seq 1 1400); do probe_ended && break; sleep 0.05; done
probe_ended || fail "the window did not close during the run"
wait "$probe_pid" || true
said "RELEASED cancelled" run || fail "closing the window did not cancel the run"
[ -z "$(ls -A "$work/run/out")" ] || fail "the cancelled run left files: $(ls -A "$work/run/out")"
[ ! -s "$work/opened" ] || fail "the cancelled run opened: $(cat "$work/opened")"

# 2 and 3. The focus at start, About, the choosers and the shortcuts.
echo "focus, About, choosers and shortcuts" >&2
mkdir -p "$work/scans" "$work/faxes"
tiny_tiff "$work/scans/a1.tif"
tiny_tiff "$work/scans/a2.tif"
tiny_tiff "$work/faxes/f1.tif"
printf '[Choosers]\nFolderFolder=%s/scans\nFilesFolder=%s/faxes\n' "$work" "$work" > "$XDG_CONFIG_HOME/voralix.conf"
start_probe keys
wait_for 30 "the focus to be in the list at start" said "FOCUS listBox" keys

said_times() { [ "$(grep -cxF "$1" "$work/$2.out")" -ge "$3" ]; }
round=0
for closer in space Return; do
  round=$((round + 1))
  xdotool key F1
  wait_for 30 "F1 to open About" said_times "ABOUT shown" keys "$round"
  activate '^About$'
  xdotool key "$closer"
  wait_for 30 "$closer to close About" said_times "ABOUT closed" keys "$round"
  [ ! -s "$work/opened" ] || fail "$closer in About opened: $(cat "$work/opened")"
  focus_window "$main" "the main window"
done

chooser_open() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
for round in 1 2; do
  focus_window "$main" "the main window"
  xdotool key --clearmodifiers alt+o
  activate '^Choose a directory$'
  xdotool key Return
  for _ in $(seq 1 200); do chooser_open '^Choose a directory$' || break; sleep 0.05; done
  chooser_open '^Choose a directory$' && fail "Enter in the folder chooser did nothing in round $round (it did not open in the remembered folder)"
done

focus_window "$main" "the main window"
xdotool key --clearmodifiers ctrl+o
activate '^Choose a file$'
xdotool type --delay 20 "f1.tif"
sleep 0.5
xdotool key Return
for _ in $(seq 1 200); do chooser_open '^Choose a file$' || break; sleep 0.05; done
chooser_open '^Choose a file$' && fail "a name typed into the file chooser did not open there"

focus_window "$main" "the main window"
xdotool key --clearmodifiers alt+c
for _ in $(seq 1 600); do probe_ended && break; sleep 0.05; done
probe_ended || fail "Alt+C did not close the window"
final=$(grep '^FINAL ' "$work/keys.out" || true)
expected="FINAL $work/scans/a1.tif
FINAL $work/scans/a2.tif
FINAL $work/scans/a1.tif
FINAL $work/scans/a2.tif
FINAL $work/faxes/f1.tif"
[ "$final" = "$expected" ] || fail "the list is not what the keys added; expected:
$expected"
echo "passed: Alt+F4 cancelled a run; the focus started in the list; Space and Enter closed About;"
echo "the choosers opened in their remembered folders; the shortcuts reached their buttons"
