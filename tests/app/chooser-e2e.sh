#!/usr/bin/env bash
# Drives the real GTK file chooser of the program with synthetic keys on a
# private X server with a window manager: the chooser opens in one folder
# (the one remembered from an earlier run), a path into another folder is
# typed into its location bar (ctrl+L), and the list must then hold exactly
# the typed path, although a file of the same name lies in the folder shown.
# Then Esc must close a message box and the About dialog, Alt+Up must move
# the selected entry up, the pointer must drag an entry within the list, and
# Tab must walk from the list to "Close" in the order of the layout, Enter in
# the name starting the conversion on the way, and Space on "Close" must
# close the window.
# Usage: chooser-e2e.sh PROBE_PROGRAM. Exit 0 passed, 1 failed, 77 skipped.
set -euo pipefail
probe=$(realpath "$1")
session_name=chooser
. "$(dirname "$0")/x-session.sh"

# The folder the chooser shows and the folder the typed path leads into,
# each with a file of the same name.
mkdir -p "$work/shown" "$work/typed"
printf 'II*\0' > "$work/shown/page.tif"
printf 'II*\0' > "$work/typed/page.tif"
printf '[Choosers]\nFilesFolder=%s\n' "$work/shown" > "$XDG_CONFIG_HOME/voralix.conf"

"$probe" > "$work/probe.out" 2>"$work/probe.err" &
probe_pid=$!
pids+=($probe_pid)

wait_for 60 "the file chooser" xdotool search --onlyvisible --name '^Choose a file$'
chooser=$(xdotool search --onlyvisible --name '^Choose a file$' | head -n1)
xdotool windowactivate --sync "$chooser"
wait_for 60 "the chooser to have the focus" test "$(xdotool getactivewindow)" = "$chooser"

# Location bar, the path typed in full, any offered completion deleted,
# then Enter. The chooser completes names while it reads folders in the
# background; an Enter taken by its completion popup leaves the chooser
# open, so Enter is given again until the chooser has gone.
xdotool key --clearmodifiers ctrl+l
xdotool type --delay 20 "$work/typed/page.tif"
xdotool key Delete
chooser_open() { xdotool search --onlyvisible --name '^Choose a file$' >/dev/null 2>&1; }
for attempt in 1 2 3 4 5; do
  xdotool key Return
  for _ in $(seq 1 200); do
    chooser_open || break
    sleep 0.05
  done
  chooser_open || break
done

# Esc closes a message box (GTK's show no title; the window manager gives it
# the focus as it opens) and the About dialog.
main=$(xdotool search --onlyvisible --name '^VORALIX$' | head -n1)
untitled_box_active() {
  local w
  w=$(xdotool getactivewindow) && [ "$w" != "$main" ] && [ -z "$(xdotool getwindowname "$w")" ]
}
wait_for 60 "the message box" untitled_box_active
xdotool key Escape
wait_for 60 "Esc to close the message box" grep -qx "CLOSED message" "$work/probe.out"

wait_for 60 "the About dialog" xdotool search --onlyvisible --name '^About$'
about=$(xdotool search --onlyvisible --name '^About$' | head -n1)
xdotool windowactivate --sync "$about"
wait_for 60 "the About dialog to have the focus" test "$(xdotool getactivewindow)" = "$about"
xdotool key Escape
wait_for 60 "Esc to close the About dialog" grep -qx "CLOSED about" "$work/probe.out"

# Keys in the main window: Alt+Up in the list, then the tab order from the
# list (Add Files, Add Folder, Delete, Delete All, Move Up, Move Down, Sort,
# Properties, Pages, "...", the name, Start Convert, the check box, About) to Close; the
# output folder field is disabled and takes no focus.
wait_for 60 "the list to be ready" grep -qx "READY keys" "$work/probe.out"
xdotool windowactivate --sync "$main"
wait_for 60 "the main window to have the focus" test "$(xdotool getactivewindow)" = "$main"
xdotool key alt+Up
# The first entry dragged onto the third lands below it.
read -r _ _ x0 y0 < <(grep '^ROW 0 ' "$work/probe.out") || { echo "FAILED: no place for row 0" >&2; exit 1; }
read -r _ _ x2 y2 < <(grep '^ROW 2 ' "$work/probe.out") || { echo "FAILED: no place for row 2" >&2; exit 1; }
xdotool mousemove "$x0" "$y0" mousedown 1
xdotool mousemove "$x0" $(( (y0 + y2) / 2 )) mousemove "$x2" "$y2" mouseup 1
# Eleven steps reach the name, where Enter starts the conversion: with the
# output folder emptied by the program, that asks for a folder.
for _ in $(seq 1 11); do xdotool key Tab; done
xdotool key Return
wait_for 60 "the message box Enter in the name opens" untitled_box_active
xdotool key Escape
wait_for 60 "the main window to have the focus again" test "$(xdotool getactivewindow)" = "$main"
# Four more reach Close.
for _ in $(seq 1 4); do xdotool key Tab; done
xdotool key space

for _ in $(seq 1 1200); do
  kill -0 "$probe_pid" 2>/dev/null || break
  sleep 0.05
done
if kill -0 "$probe_pid" 2>/dev/null; then
  echo "FAILED: the program did not end after the chooser was answered" >&2
  cat "$work/probe.err" >&2
  exit 1
fi
wait "$probe_pid" || true

expected="ENTRY $work/typed/page.tif"
if ! grep -qxF "$expected" "$work/probe.out" || [ "$(grep -c '^ENTRY ' "$work/probe.out")" -ne 1 ]; then
  echo "FAILED: the list does not hold exactly the typed path" >&2
  echo "expected: $expected" >&2
  echo "program printed:" >&2
  cat "$work/probe.out" >&2
  exit 1
fi
if ! grep -qxF "FOLDER $work/typed/" "$work/probe.out"; then
  echo "FAILED: the output folder is not the typed file's folder" >&2
  cat "$work/probe.out" >&2
  exit 1
fi
final=$(grep '^FINAL ' "$work/probe.out" || true)
expected_final="FINAL /elsewhere/third.tif
FINAL /elsewhere/second.tif
FINAL $work/typed/page.tif"
if [ "$final" != "$expected_final" ]; then
  echo "FAILED: Alt+Up, the drag and the tab order to Close did not give the expected list" >&2
  echo "expected:" >&2; echo "$expected_final" >&2
  echo "program printed:" >&2; cat "$work/probe.out" >&2
  exit 1
fi
echo "passed: the list holds $work/typed/page.tif, typed while the chooser showed $work/shown;"
echo "Esc closed the message box and the About dialog; Alt+Up and a drag moved entries;"
echo "Tab reached the name, where Enter started the conversion, and then Close"
