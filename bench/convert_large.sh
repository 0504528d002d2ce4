#!/usr/bin/env bash
# The whole command line on more than 4 GiB: writes N uncompressed 8-bit gray
# scans of random pixels (default 5 of 32768 x 32768, 1 GiB each, so the PDF
# cannot shrink below 4 GiB either), converts them with voralix-convert and
# prints time and peak memory, then checks the PDF with qpdf. Needs about
# 3 x N GiB of free disk space in WORK_DIR; not run in CI.
#   bench/convert_large.sh [--pages N] [--side PIXELS] [WORK_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
pages=5 side=32768 work=
while [ $# -gt 0 ]; do
  case "$1" in
    --pages) pages=$2; shift 2 ;;
    --side) side=$2; shift 2 ;;
    *) work=$1; shift ;;
  esac
done
build="$here/build"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target voralix-convert >/dev/null
dir=$(mktemp -d "${work:-${TMPDIR:-/tmp}}/voralix-convert-large.XXXXXX")
trap 'rm -rf "$dir"' EXIT
inputs=()
for i in $(seq 1 "$pages"); do
  python3 "$here/bench/make_noise_tiff.py" "$dir/scan$i.tif" "$side" "$i"
  inputs+=("$dir/scan$i.tif")
done
/usr/bin/time -f '%e s wall, %M KiB peak resident' "$build/cli/voralix-convert" -q -o "$dir/big.pdf" "${inputs[@]}"
ls -l "$dir/big.pdf"
qpdf --check "$dir/big.pdf" | tail -1
