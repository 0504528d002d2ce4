#!/usr/bin/env bash
# Benchmarks of the searchable text layer (never run as timed tests):
#  1. word for word: voralix-bench-ocr-words (known text, every storage and
#     geometry);
#  2. the same words as the recogniser: on generated A4 scans, the words
#     pdftotext extracts from our PDF against the words the tesseract
#     command prints for the same page image, in order;
#  3. speed: the whole command line with --ocr on the set of A4 scans as one
#     multi-page TIFF, against threads x the single-thread tesseract command's
#     page rate, against the tesseract command run on every page, that many
#     at a time, and against OCRmyPDF (its default and --output-type pdf) on
#     the same file; all of them in every round, one after the other, the
#     median of the rounds reported with the load average of each;
#  4. peak memory with 1 and with N threads, and so per worker.
#
#   bash bench/ocr.sh [--pages N] [--threads N] [--rounds N] [--build DIR] [--work DIR]
#
# --threads defaults to the machine's cores.
# The scans: A4 at 300 ppi, pages of prose in DejaVu Serif (about 10 pt),
# turned by a fraction of a degree, with a little salt-and-pepper noise, thresholded
# to 1 bit and stored as Group 4. Needs ImageMagick, poppler-utils,
# tesseract-ocr-eng, ocrmypdf and /usr/bin/time.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
pages=40
threads=$(nproc)
rounds=3
build=$source_dir/build
work_parent=${TMPDIR:-/tmp}
while [ $# -gt 0 ]; do
  case "$1" in
    --pages) pages=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --work) work_parent=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
convert_program=$build/cli/voralix-convert
cmake --build "$build" -j "$(( threads < 8 ? threads : 8 ))" --target voralix-convert voralix-bench-ocr-words voralix-bench-join >/dev/null
work=$(mktemp -d "$work_parent/voralix-ocr-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "## Word for word (known text)"
echo
"$build/bench/voralix-bench-ocr-words" "$convert_program" "$threads" || echo "(targets missed)"
echo

# A page of prose of common words, different on every page, drawn line by
# line (ImageMagick's own wrapping refuses long texts here).
make_page() {
  python3 - "$1" "$2" <<'PY'
import random, subprocess, sys
words = ("the of and to in is was for on that with as by at from this have are not be or which an they their "
         "his her all were would there been one has more when will can said about into time only other some new "
         "also two may after first people could these years most many over such where state made any work than "
         "through back after under house part world year well great public city school water small place order "
         "report market council letter company account service payment invoice customer contract delivery "
         "meeting number office quality receipt request station summer ticket village weather window").split()
page = int(sys.argv[1])
rnd = random.Random(page)
lines, line = [], []
for paragraph in range(11):
    for s in range(rnd.randint(3, 5)):
        n = rnd.randint(8, 16)
        w = [rnd.choice(words) for _ in range(n)]
        w[0] = w[0].capitalize()
        if rnd.random() < 0.3:
            w.insert(rnd.randint(1, n - 1), str(rnd.randint(2, 2999)))
        w[-1] += "."
        for word in w:
            if len(" ".join(line + [word])) > 78:
                lines.append(" ".join(line))
                line = []
            line.append(word)
    lines.append(" ".join(line))
    lines.append("")
    line = []
args = ["convert", "-size", "2480x3508", "xc:white", "-font", "DejaVu-Serif", "-pointsize", "40", "-fill", "black"]
y = 300
for text in lines[:62]:
    if text:
        args += ["-annotate", f"+200+{y}", text]
    y += 50
args += ["-background", "white", "-rotate", f"0.{page % 5}", "-gravity", "center", "-extent", "2480x3508", "+repage",
         "-attenuate", "0.05", "+noise", "Impulse", "-threshold", "55%", "-type", "bilevel",
         "-compress", "Group4", "-density", "300", "-units", "PixelsPerInch", sys.argv[2]]
subprocess.run(args, check=True)
PY
}
export -f make_page
mkdir -p "$work/scans"
seq -w 1 "$pages" | xargs -P "$threads" -I{} bash -c 'make_page "$1" "$2/scan_$1.tif"' _ {} "$work/scans"
"$build/bench/voralix-bench-join" "$work/scans.tif" "$work"/scans/scan_*.tif

words_of() { tr -s ' \n\f\t' '\n\n\n\n' | sed '/^$/d'; }
echo "## The same words as the recogniser (generated A4 scans, eng)"
echo
"$convert_program" --ocr eng --threads "$threads" -q -o "$work/ours.pdf" "$work/scans.tif"
echo "| page | tesseract words | ours | in the same order | share |"
echo "|---|---:|---:|---:|---:|"
total_t=0; total_same=0
for n in 1 2 3 4 5; do
  page=$(printf '%02d' "$n")
  OMP_THREAD_LIMIT=1 tesseract "$work/scans/scan_$page.tif" - -l eng 2>/dev/null | words_of >"$work/t_$n.txt"
  pdftotext -f "$n" -l "$n" "$work/ours.pdf" - | words_of >"$work/o_$n.txt"
  read -r t o same < <(python3 - "$work/t_$n.txt" "$work/o_$n.txt" <<'PY'
import sys
a = open(sys.argv[1]).read().split("\n")[:-1]
b = open(sys.argv[2]).read().split("\n")[:-1]
prev = [0] * (len(b) + 1)
for x in a:
    cur = [0]
    for j, y in enumerate(b):
        cur.append(prev[j] + 1 if x == y else max(prev[j + 1], cur[j]))
    prev = cur
print(len(a), len(b), prev[-1])
PY
)
  echo "| $n | $t | $o | $same | $(python3 -c "print(f'{100*$same/$t:.2f} %')") |"
  total_t=$((total_t + t)); total_same=$((total_same + same))
done
echo "| all | $total_t | | $total_same | $(python3 -c "print(f'{100*$total_same/$total_t:.2f} %')") |"
echo

echo "## Speed ($pages A4 scans at 300 ppi, one multi-page Group 4 TIFF; $threads threads; $(nproc) cores on the machine)"
echo
timed() {  # wall seconds and peak RSS in MiB of a command
  /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >/dev/null 2>&1
  read -r s kb <"$work/time.txt"
  echo "$s $((kb / 1024))"
}
load() { cut -d' ' -f1 /proc/loadavg; }
tesseract_page() { OMP_THREAD_LIMIT=1 tesseract "$1" - -l eng >/dev/null 2>&1; }
export -f tesseract_page
: >"$work/rounds.txt"
for round in $(seq 1 "$rounds"); do
  before=$(load)
  start=$(date +%s.%N)
  for n in 01 02 03; do
    tesseract_page "$work/scans/scan_$n.tif"
  done
  single=$(python3 -c "print(($(date +%s.%N) - $start) / 3)")
  read -r ours ours_mb < <(timed "$convert_program" --ocr eng --threads "$threads" -q -o "$work/ours.pdf" "$work/scans.tif")
  read -r each _ < <(timed bash -c "printf '%s\\n' '$work'/scans/scan_*.tif | xargs -P $threads -n 1 bash -c 'tesseract_page \"\$1\"' _")
  read -r ocrmypdf_s _ < <(timed ocrmypdf -l eng -j "$threads" "$work/scans.tif" "$work/ocrmypdf.pdf")
  read -r ocrmypdf_plain _ < <(timed ocrmypdf -l eng -j "$threads" --output-type pdf "$work/scans.tif" "$work/ocrmypdf-plain.pdf")
  echo "$single $ours $each $ocrmypdf_s $ocrmypdf_plain $before $(load) $ours_mb" >>"$work/rounds.txt"
done
python3 - "$pages" "$threads" "$work/rounds.txt" <<'PY'
import statistics, sys
pages, threads = int(sys.argv[1]), int(sys.argv[2])
rounds = [list(map(float, line.split())) for line in open(sys.argv[3])]
print("Every round (seconds; load average before and after the round):")
print()
print("| round | tesseract, 1 page | ours | tesseract on every page, %d at a time | ocrmypdf | ocrmypdf --output-type pdf | load |" % threads)
print("|---:|---:|---:|---:|---:|---:|---|")
for k, r in enumerate(rounds, 1):
    print(f"| {k} | {r[0]:.2f} | {r[1]:.1f} | {r[2]:.1f} | {r[3]:.1f} | {r[4]:.1f} | {r[5]:.0f} / {r[6]:.0f} |")
print()
def summary(title, pick):
    single, ours, each, om, om_plain = (pick([r[k] for r in rounds]) for k in range(5))
    ideal = threads / single
    rate = pages / ours
    print(title)
    print()
    print("| | seconds | pages/s | |")
    print("|---|---:|---:|---|")
    print(f"| tesseract command, one thread, one page | {single:.2f} | {1/single:.3f} | x {threads} threads = {ideal:.2f} pages/s |")
    print(f"| voralix-convert --ocr --threads {threads} | {ours:.1f} | {rate:.2f} | {rate/ideal:.2f} x threads x tesseract's rate |")
    print(f"| tesseract command on every page, {threads} at a time | {each:.1f} | {pages/each:.2f} | {pages/each/ideal:.2f} x threads x tesseract's rate; ours {each/ours:.2f} x faster |")
    print(f"| ocrmypdf -j {threads} (PDF/A, its default) | {om:.1f} | {pages/om:.2f} | ours {om/ours:.2f} x faster |")
    print(f"| ocrmypdf -j {threads} --output-type pdf | {om_plain:.1f} | {pages/om_plain:.2f} | ours {om_plain/ours:.2f} x faster |")
    print()
summary(f"Medians of {len(rounds)} rounds:", statistics.median)
summary(f"Best of {len(rounds)} rounds (each contender its fastest round):", min)
# Within a round the contenders ran minutes apart, not at once, so the
# ratios of one round are what the same load gives.
ratios = [(pages / r[1]) / (threads / r[0]) for r in rounds]
against_each = [r[2] / r[1] for r in rounds]
against_om = [r[3] / r[1] for r in rounds]
against_plain = [r[4] / r[1] for r in rounds]
print(f"Ratios within each round, median (lowest to highest): ours at {statistics.median(ratios):.2f} x threads x "
      f"tesseract's rate ({min(ratios):.2f} to {max(ratios):.2f}); ours {statistics.median(against_each):.2f} x as fast "
      f"as the tesseract command on every page ({min(against_each):.2f} to {max(against_each):.2f}), "
      f"{statistics.median(against_om):.2f} x as fast as ocrmypdf ({min(against_om):.2f} to {max(against_om):.2f}), "
      f"{statistics.median(against_plain):.2f} x as fast as ocrmypdf --output-type pdf "
      f"({min(against_plain):.2f} to {max(against_plain):.2f}).")
PY
ours_mb=$(awk 'END { print $8 }' "$work/rounds.txt")
echo

echo "## Peak memory (the same file)"
echo
read -r _ one_mb < <(timed "$convert_program" --ocr eng --threads 1 -q -o "$work/one.pdf" "$work/scans.tif")
read -r _ plain_mb < <(timed "$convert_program" --threads "$threads" -q -o "$work/plain.pdf" "$work/scans.tif")
echo "| run | peak RSS MiB |"
echo "|---|---:|"
echo "| without --ocr, $threads threads | $plain_mb |"
echo "| --ocr, 1 thread | $one_mb |"
echo "| --ocr, $threads threads | $ours_mb |"
echo "| per further worker | $(( (ours_mb - one_mb) / (threads > 1 ? threads - 1 : 1) )) |"
