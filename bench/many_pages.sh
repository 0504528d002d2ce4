#!/usr/bin/env bash
# A document of more pages than a 16-bit page number holds: writes N one-row
# pages (default 70000) split over three input files, converts them with
# voralix-convert, prints time and peak memory, and checks that the PDF has
# every page in list order (page widths from pdfinfo). Exit status 1 when a
# page is missing or misplaced. Not run in CI.
#   bench/many_pages.sh [--pages N] [--build DIR] [WORK_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
pages=70000 work= build="$here/build"
while [ $# -gt 0 ]; do
  case "$1" in
    --pages) pages=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) work=$1; shift ;;
  esac
done
cmake --build "$build" -j 4 --target voralix-convert >/dev/null
dir=$(mktemp -d "${work:-${TMPDIR:-/tmp}}/voralix-many-pages.XXXXXX")
trap 'rm -rf "$dir"' EXIT
first=$((pages / 2)) second=$((pages / 3))
third=$((pages - first - second))
python3 "$here/bench/make_many_pages.py" "$dir/a.tif" "$first" 0
python3 "$here/bench/make_many_pages.py" "$dir/b.tif" "$second" "$first"
python3 "$here/bench/make_many_pages.py" "$dir/c.tif" "$third" $((first + second))
/usr/bin/time -f '%e s wall, %M KiB peak resident' \
  "$build/cli/voralix-convert" -q -o "$dir/many.pdf" "$dir/a.tif" "$dir/b.tif" "$dir/c.tif"
ls -l "$dir/many.pdf"
qpdf --check "$dir/many.pdf" | tail -1
pdfinfo -f 1 -l "$pages" "$dir/many.pdf" | awk -v pages="$pages" '
  /^Page +[0-9]+ size:/ { n++; if ($4 != 8 + (n - 1) % 13 && bad++ == 0) first = n }
  END {
    if (n != pages) { print "pages in the PDF: " n " of " pages; exit 1 }
    if (bad) { print bad " pages misplaced, the first at PDF page " first; exit 1 }
    print "all " pages " pages in list order"
  }'
