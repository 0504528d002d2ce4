#!/usr/bin/env bash
# Peak memory of the whole command line on single pages far larger than a
# band of rows: a 30000 x 30000 RGB page in one LZW strip (about 2.5 MB of
# file, 2.7 GB decoded) and a 33000 x 33000 uncompressed gray page of random
# pixels in one strip (1.09 GB). Each is converted with the default threads
# and with --threads 1; prints wall time, CPU time and the kernel's peak
# resident size (/usr/bin/time). Then a 20000 x 20000 Group 4 page (white
# with a frame and rules) with --ocr, and with --ocr TILE the same page with
# the binary PBM picture TILE (a block of text, say) repeated over it: text
# recognition of pages far beyond an A3 scan. The inputs are generated here and removed
# afterwards; needs about 3.5 GB of free disk space in WORK_DIR. Not run in CI.
#   bench/large_pages.sh [--build DIR] [--ocr TILE.pbm] [WORK_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build" work= tile=
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --ocr) tile=$2; shift 2 ;;
    *) work=$1; shift ;;
  esac
done
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 8 --target voralix-convert voralix-bench-make-large-page >/dev/null
dir=$(mktemp -d "${work:-${TMPDIR:-/tmp}}/voralix-large-pages.XXXXXX")
trap 'rm -rf "$dir"' EXIT
"$build/bench/voralix-bench-make-large-page" "$dir/lzw-30000.tif" 30000 30000 lzw-rgb
python3 "$here/bench/make_noise_tiff.py" "$dir/none-33000.tif" 33000 1
for input in lzw-30000 none-33000; do
  printf '%s: %s bytes\n' "$input" "$(stat -c %s "$dir/$input.tif")"
  for threads in default 1; do
    args=()
    [ "$threads" = default ] || args=(--threads "$threads")
    /usr/bin/time -f "  threads $threads: %e s wall, %U s CPU (user), %M KiB peak resident" \
      "$build/cli/voralix-convert" -q "${args[@]}" -o "$dir/out.pdf" "$dir/$input.tif"
    printf '  PDF %s bytes\n' "$(stat -c %s "$dir/out.pdf")"
    rm -f "$dir/out.pdf"
  done
done
"$build/bench/voralix-bench-make-large-page" "$dir/g4-20000.tif" 20000 20000 g4 ${tile:+"$tile"}
printf 'g4-20000%s: %s bytes\n' "${tile:+ with $tile}" "$(stat -c %s "$dir/g4-20000.tif")"
/usr/bin/time -f "  --ocr: %e s wall, %U s CPU (user), %M KiB peak resident" \
  "$build/cli/voralix-convert" -q --ocr -o "$dir/out.pdf" "$dir/g4-20000.tif"
printf '  %s words\n' "$(pdftotext "$dir/out.pdf" - | wc -w)"
rm -f "$dir/out.pdf" "$dir/g4-20000.tif"
