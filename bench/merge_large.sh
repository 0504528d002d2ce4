#!/bin/sh
# Merges more than 4 GiB of uncompressed scans (5 of 1 GiB by default) and
# prints time and peak memory of the merge; not part of CI. Needs about
# 2 x (pages x size) of free disk space in the work folder.
#   bench/merge_large.sh [--pages N] [--mib M] [WORK_DIR]
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 8 --target merge_large_bench >/dev/null
exec "$build/bench/merge_large_bench" "$@"
