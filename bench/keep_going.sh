#!/usr/bin/env bash
# --keep-going with one damaged page among the 200 Group 4 pages of the G4
# set (one file per page): prints the wall time of the run with the damaged
# page, of the same run without it, how often the inputs were opened and
# how many merged files the run made (strace, when installed). The PDF must hold the 199 other pages. Not run
# in CI.
#   bench/keep_going.sh [--build DIR] [--runs N] [WORK_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build" runs=5 work=
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) work=$1; shift ;;
  esac
done
cmake --build "$build" -j 4 --target voralix-convert voralix-bench-sets >/dev/null
dir=$(mktemp -d "${work:-${TMPDIR:-/tmp}}/voralix-keep-going.XXXXXX")
trap 'rm -rf "$dir"' EXIT
"$build/bench/voralix-bench-sets" "$dir/sets" >/dev/null
mapfile -t pages < <(ls "$dir/sets/g4/"*.tif | sort)
# Page 100 gets a run of random bytes in the middle of its strip: libtiff
# reads its directory, decoding it fails.
damaged="$dir/damaged.tif"
cp "${pages[99]}" "$damaged"
python3 - "$damaged" <<'PY'
import random, struct, sys
path = sys.argv[1]
data = bytearray(open(path, 'rb').read())
ifd = struct.unpack_from('<I', data, 4)[0]
count = struct.unpack_from('<H', data, ifd)[0]
for k in range(count):
    tag, typ, n, value = struct.unpack_from('<HHII', data, ifd + 2 + 12 * k)
    if tag == 273:  # StripOffsets: one strip, the value is the offset
        start = value
    if tag == 279:
        length = value
at = start + length // 2
data[at:at + 256] = random.Random(7).randbytes(256)
open(path, 'wb').write(bytes(data))
PY
with_damage=("${pages[@]:0:99}" "$damaged" "${pages[@]:100}")

run() {  # label, inputs...
  local label=$1; shift
  local best=
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    "$build/cli/voralix-convert" -q --keep-going -o "$dir/out.pdf" "$@" || [ $? -eq 3 ]
    end=$(date +%s.%N)
    best=$(echo "$start $end ${best:-1e9}" | awk '{ t = $2 - $1; print (t < $3 ? t : $3) }')
  done
  printf '%-28s best of %s: %.3f s, %s pages\n' "$label" "$runs" "$best" "$(pdfinfo "$dir/out.pdf" | awk '/^Pages:/ { print $2 }')"
}
run "200 pages, all sound" "${pages[@]}"
run "200 pages, page 100 damaged" "${with_damage[@]}"
if command -v strace >/dev/null; then
  strace -f -e trace=open,openat -o "$dir/trace" "$build/cli/voralix-convert" -q --keep-going -o "$dir/out.pdf" \
    "${with_damage[@]}" || true
  echo "opens of the damaged input: $(grep -c "damaged.tif\"" "$dir/trace"), of page 1: $(grep -c "$(basename "${pages[0]}")\"" "$dir/trace")"
  # Each merge makes one merged file in the run's folder: a nameless one
  # (O_TMPFILE) or, where the file system has none, merged.tif.
  echo "merged files made: $(grep -E 'O_TMPFILE|merged\.tif", O_.*O_CREAT' "$dir/trace" | grep -vc ENOENT)"
fi
