#!/usr/bin/env bash
# Side-by-side benchmark: generates four input sets, converts each into one
# PDF with voralix-convert and, when installed, with img2pdf and ImageMagick,
# and prints one Markdown table of wall time (median), peak memory, output
# size and each time as a multiple of ours; plus the copy floor (the input
# bytes concatenated into one file) and ours as a multiple of it.
#
#   bash bench/compare.sh [--runs N] [--timeout S] [--small] [--build DIR] [--no-build]
#                         [--work DIR] [--sets DIR] [--only SET,...]
#
# The exit status is 1 when voralix-convert fails or loses pages on a set.
# --no-build uses the programs in the build folder as they are.
# --sets DIR keeps the generated sets in DIR and reuses them on the next run
# (about 520 MB); without it they are made afresh in a temporary folder and
# removed at the end. --only runs the named sets (g4, jpeg, lzw, tiled) only.
# The tools take turns within every round (the first of a round changes
# from round to round), so a slow phase of a shared machine is spread over
# all of them. A tool that exceeds the timeout is stopped and not run again
# on that set. After every run what the tool left (a stopped tool's
# temporary files) is removed and written-back, so that no tool pays for
# the one before it. Needs /usr/bin/time (package time).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
runs=3
timeout_s=120
small=
build=$source_dir/build
rebuild=yes
work_parent=${TMPDIR:-/tmp}
sets_dir=
only=
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --timeout) timeout_s=$2; shift 2 ;;
    --small) small=--small; shift ;;
    --build) build=$2; shift 2 ;;
    --no-build) rebuild=; shift ;;
    --work) work_parent=$2; shift 2 ;;
    --sets) sets_dir=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | grep '^#' | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "compare.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
case "$runs" in ''|*[!0-9]*|0) echo "compare.sh: --runs needs a positive number" >&2; exit 2 ;; esac
case "$timeout_s" in ''|*[!0-9]*|0) echo "compare.sh: --timeout needs a positive number of seconds" >&2; exit 2 ;; esac
[ -x /usr/bin/time ] || { echo "compare.sh: needs /usr/bin/time (Debian package time)" >&2; exit 1; }

# Our programs, built (or brought up to date) in the build folder.
if [ -n "$rebuild" ]; then
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$build" -j "$(nproc)" --target voralix-convert voralix-bench-sets >/dev/null
fi
ours=$build/cli/voralix-convert
sets_writer=$build/bench/voralix-bench-sets

work=$(mktemp -d "$work_parent/voralix-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
in=${sets_dir:-$work/in}
if [ -z "$sets_dir" ] || [ ! -d "$sets_dir/tiled" ]; then
  echo "generating the input sets in $in ..." >&2
  "$sets_writer" $small "$in"
fi
mkdir "$work/tmp"

# ImageMagick is called by its Debian path. Debian's policy forbids writing
# PDF and caps the pixel cache below what these sets need; a private policy
# allows PDF and raises the caps, as a user converting such files would have
# to. ImageMagick 6 takes coder rights from the policy it reads last (the
# configuration home) and resource limits from the one it reads first
# (MAGICK_CONFIGURE_PATH), so the policy is given by both routes.
tools=(ours)
command -v img2pdf >/dev/null && tools+=(img2pdf)
if [ -x /usr/bin/convert ] && /usr/bin/convert -version 2>/dev/null | grep -q ImageMagick; then
  tools+=(imagemagick)
  mkdir -p "$work/config/ImageMagick"
  cat >"$work/config/ImageMagick/policy.xml" <<'EOF'
<policymap>
  <policy domain="coder" rights="read|write" pattern="PDF" />
  <policy domain="resource" name="memory" value="2GiB"/>
  <policy domain="resource" name="map" value="4GiB"/>
  <policy domain="resource" name="disk" value="16GiB"/>
  <policy domain="resource" name="area" value="1GP"/>
</policymap>
EOF
fi
tools+=(floor)

# Runs one tool on one set; prints "seconds peak_kib output_bytes status".
# status: ok, stopped (timeout) or failed:N (exit status N).
run_tool() {
  local tool=$1 set=$2
  local out=$work/out.pdf
  local inputs=("$in/$set"/*.tif)
  local cmd
  case "$tool" in
    ours) cmd=("$ours" -o "$out" "${inputs[@]}") ;;
    img2pdf) cmd=(img2pdf -o "$out" "${inputs[@]}") ;;
    imagemagick) cmd=(env XDG_CONFIG_HOME="$work/config" MAGICK_CONFIGURE_PATH="$work/config/ImageMagick"
                        MAGICK_TEMPORARY_PATH="$work/tmp"
                        /usr/bin/convert "${inputs[@]}" "$out") ;;
    floor) cmd=(sh -c 'cat "$@" > "$0"' "$out" "${inputs[@]}") ;;
  esac
  rm -f "$out"
  local start end status=0
  start=$(date +%s%N)
  # timeout runs under time, so that a stopped tool is killed with all its
  # children and time still reports the peak of the whole run.
  /usr/bin/time -v -o "$work/time.txt" timeout --kill-after=10 "$timeout_s" "${cmd[@]}" \
    >"$work/tool.log" 2>&1 || status=$?
  end=$(date +%s%N)
  local peak size
  peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt" 2>/dev/null || true)
  size=$(stat -c %s "$out" 2>/dev/null || echo 0)
  local state=ok
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    state=stopped
  elif [ "$status" -ne 0 ]; then
    state=failed:$status
    echo "  $tool on $set failed (exit $status): $(grep -v '^\s' "$work/tool.log" | head -n 1)" >&2
  elif [ "$tool" != floor ] && command -v qpdf >/dev/null; then
    # A fast PDF that lacks pages is no result: every page must be there.
    local pages
    pages=$(qpdf --show-npages "$out" 2>/dev/null || echo 0)
    if [ "$pages" != "${#inputs[@]}" ]; then
      state=failed:pages
      echo "  $tool on $set wrote $pages pages of ${#inputs[@]}" >&2
    fi
  fi
  rm -f "$out"
  rm -rf "${work:?}/tmp/"*
  sync
  echo "$(( (end - start) / 1000000 )) ${peak:-0} $size $state"
}

sets=(g4 jpeg lzw tiled)
if [ -n "$only" ]; then
  IFS=, read -r -a sets <<<"$only"
  for set in "${sets[@]}"; do
    case "$set" in g4|jpeg|lzw|tiled) ;; *) echo "compare.sh: unknown set $set" >&2; exit 2 ;; esac
  done
fi
declare -A times peak size state
for set in "${sets[@]}"; do
  echo "converting $set ..." >&2
  for ((round = 0; round < runs; ++round)); do
    for ((k = 0; k < ${#tools[@]}; ++k)); do
      tool=${tools[$(( (k + round) % ${#tools[@]} ))]}
      key=$set/$tool
      case "${state[$key]:-}" in stopped|failed:*) continue ;; esac
      read -r ms kib bytes st < <(run_tool "$tool" "$set")
      state[$key]=$st
      [ "$st" = ok ] || continue
      times[$key]="${times[$key]:-} $ms"
      [ "$kib" -gt "${peak[$key]:-0}" ] && peak[$key]=$kib
      size[$key]=$bytes
    done
  done
done

median_ms() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
describe() {
  local n what
  n=$(find "$in/$1" -name '*.tif' | wc -l)
  case "$1" in
    g4) what="bilevel A4 300 ppi, G4" ;;
    jpeg) what="RGB photos 3000x2000, JPEG" ;;
    lzw) what="RGB A4 300 ppi, LZW" ;;
    tiled) what="gray 5000x5000 tiled, Deflate" ;;
  esac
  [ -z "$small" ] || what="$what, at 1/8 scale"
  echo "$n $what"
}
label() {
  case "$1" in
    ours) echo voralix-convert ;;
    img2pdf) echo "img2pdf $(img2pdf --version 2>/dev/null | awk '{print $2}')" ;;
    imagemagick) echo "ImageMagick $(/usr/bin/convert -version | awk 'NR==1 {print $3}')" ;;
    floor) echo "copy floor (cat)" ;;
  esac
}

echo "Machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GB", $2 / 1048576}' /proc/meminfo)," \
     "$(uname -sr); median of $runs runs; tools stopped after $timeout_s s."
echo
echo "| Set | Tool | Wall s | Peak MB | Output MB | Time / ours | Ours / floor |"
echo "|---|---|---:|---:|---:|---:|---:|"
for set in "${sets[@]}"; do
  our_ms=
  [ "${state[$set/ours]}" = ok ] && our_ms=$(median_ms "${times[$set/ours]}")
  floor_ms=
  [ "${state[$set/floor]}" = ok ] && floor_ms=$(median_ms "${times[$set/floor]}")
  for tool in "${tools[@]}"; do
    key=$set/$tool
    st=${state[$key]}
    if [ "$st" = stopped ]; then
      echo "| $(describe "$set") | $(label "$tool") | > $timeout_s (stopped) | | | > $(awk -v t="$timeout_s" -v o="$our_ms" 'BEGIN {printf "%.0f", t * 1000 / (o > 0 ? o : 1)}') | |"
      continue
    fi
    if [ "$st" != ok ]; then
      why="exit ${st#failed:}"
      [ "$st" = failed:pages ] && why="pages missing"
      echo "| $(describe "$set") | $(label "$tool") | failed ($why) | | | | |"
      continue
    fi
    ms=$(median_ms "${times[$key]}")
    vs_ours= vs_floor=
    if [ -n "$our_ms" ] && [ "$tool" != ours ] && [ "$tool" != floor ]; then
      vs_ours=$(awk -v a="$ms" -v b="$our_ms" 'BEGIN {printf "%.1f", a / (b > 0 ? b : 1)}')
    fi
    if [ "$tool" = ours ] && [ -n "$floor_ms" ]; then
      vs_floor=$(awk -v a="$ms" -v b="$floor_ms" 'BEGIN {printf "%.1f", a / (b > 0 ? b : 1)}')
    fi
    printf '| %s | %s | %.2f | %.1f | %.1f | %s | %s |\n' "$(describe "$set")" "$(label "$tool")" \
      "$(awk -v m="$ms" 'BEGIN {print m / 1000}')" "$(awk -v k="${peak[$key]}" 'BEGIN {print k / 1024}')" \
      "$(awk -v b="${size[$key]}" 'BEGIN {print b / 1e6}')" "$vs_ours" "$vs_floor"
  done
done

ours_ok=yes
for set in "${sets[@]}"; do
  [ "${state[$set/ours]:-}" = ok ] || ours_ok=
done
[ -n "$ours_ok" ] || { echo "compare.sh: voralix-convert did not convert every set" >&2; exit 1; }
