#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, address and undefined-behaviour
# sanitizers) into build-fuzz/ and runs the chosen target, or all of them at
# once, for the given number of seconds each, one process per target.
#
#   scripts/fuzz.sh TARGET|all SECONDS
#
# With 0 seconds nothing is fuzzed; the findings of earlier runs are only
# minimised and kept.
#
# Each target starts from the seed corpus generated from the test fixtures
# (plus the small files of the real-world corpus beside the project, when it
# is there) and keeps what it learns in build-fuzz/fuzz/corpus/TARGET, so a
# later run goes on from there. Crashes, slow inputs and excessive memory use
# are minimised and copied to tests/fuzz/regressions/TARGET/, which the tests
# replay through the same entry points (also in the sanitizer build). The
# last lines print executions, coverage and findings per target.
#
# Environment: FUZZ_BUILD_JOBS (build parallelism, default 4),
# FUZZ_TIMEOUT (seconds after which one input counts as slow, default 10),
# FUZZ_MALLOC_MB (largest allocation allowed, default 1024).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

targets=(merge_convert tiled_then_input stripped_then_input engine jpeg_strips g4_check)
usage() { echo "usage: $0 {$(IFS='|'; echo "${targets[*]}")|all} SECONDS" >&2; exit 2; }
[ $# -eq 2 ] || usage
[[ $2 =~ ^[0-9]+$ ]] || usage
seconds=$2
if [ "$1" = all ]; then
  chosen=("${targets[@]}")
else
  [[ " ${targets[*]} " == *" $1 "* ]] || usage
  chosen=("$1")
fi
timeout_s=${FUZZ_TIMEOUT:-10}
malloc_mb=${FUZZ_MALLOC_MB:-1024}

probe=$(mktemp)
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
     clang++ -x c++ -fsanitize=fuzzer - -o "$probe" 2>/dev/null; then
  rm -f "$probe"
  echo "clang++ cannot link libFuzzer: install clang and libclang-rt-14-dev" >&2
  exit 1
fi
rm -f "$probe"
build=$root/build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORALIX_FUZZ=ON \
  -DVORALIX_BUILD_TESTS=OFF -DVORALIX_BUILD_APP=OFF >/dev/null
cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-4}" --target fuzz_seed_corpus "${chosen[@]/#/fuzz_}" >/dev/null

work=$build/fuzz
rm -rf "$work/seeds"
"$build/tests/fuzz/fuzz_seed_corpus" "$work/seeds"
# Small real-world files widen the start; larger ones only slow every run.
extra=$root/../shared/corpus
if [ -d "$extra" ]; then
  mkdir -p "$work/seeds/real"
  find "$extra" -type f \( -iname '*.tif' -o -iname '*.tiff' \) -size -64k -exec cp -t "$work/seeds/real" {} +
fi

seeds_of() {
  case "$1" in
    jpeg_strips) echo "$work/seeds/jpeg_strips" ;;
    g4_check) echo "$work/seeds/g4_codes" ;;
    *) echo "$work/seeds/tiff $work/seeds/real" ;;
  esac
}

export ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1
for t in "${chosen[@]}"; do
  [ "$seconds" -gt 0 ] || break
  mkdir -p "$work/corpus/$t" "$work/findings/$t" "$work/logs"
  # One process that fuzzes in a child and starts a new child after each
  # finding, so that one known fault does not end the run.
  # shellcheck disable=SC2046
  "$build/tests/fuzz/fuzz_$t" "$work/corpus/$t" $(for d in $(seeds_of "$t"); do [ -d "$d" ] && echo "$d"; done) \
    -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
    -max_total_time="$seconds" -timeout="$timeout_s" -rss_limit_mb=2048 -malloc_limit_mb="$malloc_mb" \
    -max_len=65536 -artifact_prefix="$work/findings/$t/" >"$work/logs/$t.log" 2>&1 &
done
wait

# The place of a finding: its kind and the innermost frames of the
# project's own code in its report, so that one fault is kept once however
# many inputs reach it.
signature() {
  local t=$1 f=$2 kind=$3
  echo "$kind $("$build/tests/fuzz/fuzz_$t" -runs=1 -timeout="$timeout_s" -rss_limit_mb=2048 \
    -malloc_limit_mb="$malloc_mb" "$f" 2>&1 | grep -oE "$root/[^ :]+:[0-9]+" | grep -v /tests/fuzz/ |
    head -3 | sed "s|$root/||" | tr '\n' ' ')"
}

# Every finding of a new place, minimised, becomes a regression input named
# by its kind and the digest of its bytes.
keep_findings() {
  local t=$1 f kind small keep sig
  declare -A seen=()
  # Places the kept inputs still reach count as known, also those of the
  # inputs whose fault is not mended yet (tests/fuzz/pending).
  for f in "$root/tests/fuzz/regressions/$t"/* "$root/tests/fuzz/pending/$t"/*; do
    [ -f "$f" ] || continue
    sig=$(signature "$t" "$f" "$(basename "$f" | cut -d- -f1)")
    [[ $sig == *" "?* ]] && seen[$sig]=1
  done
  for f in "$work/findings/$t"/*; do
    [ -f "$f" ] || continue
    case $(basename "$f") in crash-*|timeout-*|oom-*|leak-*|slow-unit-*) ;; *) continue ;; esac
    kind=$(basename "$f" | cut -d- -f1)
    sig=$(signature "$t" "$f" "$kind")
    if [ -n "${seen[$sig]:-}" ]; then rm -f "$f"; continue; fi
    seen[$sig]=1
    small=$work/findings/$t/minimised-$(basename "$f")
    "$build/tests/fuzz/fuzz_$t" -minimize_crash=1 -max_total_time=20 -timeout="$timeout_s" \
      -rss_limit_mb=2048 -malloc_limit_mb="$malloc_mb" -exact_artifact_path="$small" "$f" \
      >>"$work/logs/$t.minimise.log" 2>&1 || true
    [ -s "$small" ] || cp "$f" "$small"
    mkdir -p "$root/tests/fuzz/regressions/$t"
    keep=$root/tests/fuzz/regressions/$t/$kind-$(sha1sum "$small" | cut -c1-12)
    [ -e "$keep" ] || { cp "$small" "$keep"; echo "new $kind input for $t: ${keep#"$root"/} at: $sig"; }
    rm -f "$f" "$small"
  done
}
for t in "${chosen[@]}"; do mkdir -p "$work/findings/$t" "$work/logs"; keep_findings "$t" & done
wait

# libFuzzer's last status line of each run: executions, covered edges
# (cov), features (ft), corpus size and findings.
printf '%-20s %12s %8s %8s %8s  %s\n' target executions cov ft corpus 'oom/timeout/crash'
for t in "${chosen[@]}"; do
  line=$(grep -E '^#[0-9]+: cov:' "$work/logs/$t.log" | tail -1 || true)
  if [ -z "$line" ]; then
    printf '%-20s no status; see %s\n' "$t" "$work/logs/$t.log"
    continue
  fi
  read -r execs cov ft corp found < <(echo "$line" |
    sed -E 's/^#([0-9]+): cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+).*oom\/timeout\/crash: ([0-9/]+).*/\1 \2 \3 \4 \5/')
  printf '%-20s %12s %8s %8s %8s  %s\n' "$t" "$execs" "$cov" "$ft" "$corp" "$found"
done
