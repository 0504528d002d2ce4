#!/usr/bin/env bash
# Runs the README's install steps as written, in a fresh copy of the sources
# (no build folder), staged into a DESTDIR instead of the system, then runs
# the installed programs: voralix-convert converts a sample, voralix opens
# its window on a private X server.
#   readme_install.sh [SOURCE]   SOURCE: the project root (default: this file's)
# JOBS=N runs the build with N jobs where the README says "$(nproc)".
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "${1:-$here/../..}" && pwd)
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT

# A fresh clone: the files a commit would hold (tracked, or new and not
# ignored), without any build folder.
mkdir "$tmp/src"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$root" && git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf -) |
    tar -xf - -C "$tmp/src" || { echo "cannot copy the sources" >&2; exit 1; }
else
  tar -C "$root" --exclude='./build*' -cf - . | tar -xf - -C "$tmp/src" ||
    { echo "cannot copy the sources" >&2; exit 1; }
fi

# The first shell block of the README's "Installing" section, as a script.
steps=$tmp/steps.sh
awk '/^## Installing/ {in_section = 1; next}
     in_section && /^## / {exit}
     in_section && /^```sh/ {in_block = 1; next}
     in_block && /^```/ {exit}
     in_block {print}' "$root/README.md" >"$tmp/block"
grep -q 'cmake --install' "$tmp/block" || { echo "the README's Installing section has no install step" >&2; exit 1; }
# Installed into the stage by the user running the test: no sudo needed.
{
  echo 'set -euo pipefail'
  [ -n "${JOBS:-}" ] && echo "nproc() { echo $JOBS; }"
  sed 's/^sudo //' "$tmp/block"
} >"$steps"
dest=$tmp/dest
echo "README install steps:" && sed 's/^/  /' "$tmp/block"
if ! (cd "$tmp/src" && DESTDIR=$dest bash "$steps") >"$tmp/steps.log" 2>&1; then
  tail -n 40 "$tmp/steps.log" >&2
  fail "the README's install steps fail in a fresh copy of the sources"
  exit 1
fi

# Everything went below the stage, nothing into the system.
installed=$(sed -n 's/^-- \(Installing\|Up-to-date\): //p' "$tmp/steps.log")
[ -n "$installed" ] || fail "the install steps installed nothing"
outside=$(grep -v "^$dest/" <<<"$installed" || true)
[ -z "$outside" ] || fail "installed outside DESTDIR: $outside"

prefix=$(sed -n 's/.*--prefix \([^ ]*\).*/\1/p' "$tmp/block" | head -n 1)
bin=$dest${prefix:-/usr/local}/bin
for program in voralix-convert voralix; do
  [ -x "$bin/$program" ] || fail "$bin/$program is not installed"
done

# The installed command converts a sample.
mkdir "$tmp/work"
sample=$tmp/src/build/bench/voralix-sample  # the benchmarks' sample writer, built with the rest
if "$sample" "$tmp/work/in.tif"; then
  if (cd "$tmp/work" && "$bin/voralix-convert" -o out.pdf in.tif) >"$tmp/convert.log" 2>&1; then
    qpdf --check "$tmp/work/out.pdf" >/dev/null 2>&1 || fail "the installed voralix-convert wrote a damaged PDF"
    [ "$(qpdf --show-npages "$tmp/work/out.pdf")" = 3 ] || fail "the PDF does not have the sample's 3 pages"
  else
    cat "$tmp/convert.log" >&2
    fail "the installed voralix-convert fails"
  fi
else
  fail "cannot write the sample TIFF with $sample"
fi

# The installed program shows its window, with a settings folder of its own.
if [ -x "$bin/voralix" ]; then
  export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config
  mkdir -p "$XDG_CONFIG_HOME"
  bash "$root/tests/app/run-with-xvfb.sh" bash -c '
    "$1" "$2" & app=$!
    xdotool search --sync --onlyvisible --name "^VORALIX" >/dev/null & search=$!
    # The window appears, or the program ends first.
    while kill -0 "$search" 2>/dev/null; do
      kill -0 "$app" 2>/dev/null || { kill "$search"; echo "voralix ended without a window" >&2; exit 1; }
      sleep 0.1
    done
    wait "$search" || exit 1
    kill "$app"; wait "$app" 2>/dev/null; exit 0' sh "$bin/voralix" "$tmp/work/in.tif" >"$tmp/app.log" 2>&1 ||
    { cat "$tmp/app.log" >&2; fail "the installed voralix shows no window"; }
fi

# The Debian package of the same steps.
debs=("$tmp"/src/build/voralix_*.deb)
if [ -f "${debs[0]}" ]; then
  [ "$(dpkg-deb -f "${debs[0]}" Package)" = voralix ] || fail "the .deb is not the voralix package"
else
  grep -q 'cpack' "$tmp/block" && fail "the README's cpack step made no .deb in build/"
fi

[ "$failures" -eq 0 ] && { echo "README install steps: installed programs work"; exit 0; }
echo "$failures check(s) failed" >&2
exit 1
