#!/usr/bin/env bash
# Static analysis of the program's own code (engine, merge, conversion run,
# command line, application) and of the fuzz targets: clang-tidy with the
# checks listed in .clang-tidy, on the compile commands of a configured
# build, and cppcheck's warning and portability checks. Prints every finding
# and exits non-zero when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${ANALYSIS_JOBS:-$(nproc)}
build="build-analysis"
dirs=()
for d in pdfengine tiffmerge pipeline cli app tests/fuzz; do [ -d "$d" ] && dirs+=("$d"); done

cmake -S . -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DVORALIX_BUILD_TESTS=ON >/dev/null
# Only the sources this configuration compiles (the application needs wx).
sources=()
while IFS= read -r f; do
  grep -qF "\"file\": \"$PWD/$f\"" "$build/compile_commands.json" && sources+=("$f")
done < <(find "${dirs[@]}" -name '*.cpp' | sort)

status=0
echo "clang-tidy: ${#sources[@]} files"
if ! printf '%s\n' "${sources[@]}" | xargs -P "$jobs" -n 2 clang-tidy -p "$build" --quiet >"$build/clang-tidy.log" 2>&1; then
  grep -E 'error:|warning:' -A3 "$build/clang-tidy.log" || cat "$build/clang-tidy.log"
  status=1
fi

includes=()
for d in pdfengine/include pdfengine/src tiffmerge/include tiffmerge/src pipeline/include pipeline/src tests/support tests/fuzz; do
  [ -d "$d" ] && includes+=(-I "$d")
done
echo "cppcheck: ${dirs[*]}"
cppcheck --std=c++17 --language=c++ --library=wxwidgets --enable=warning,portability --inline-suppr \
  --suppress=missingIncludeSystem --error-exitcode=1 --quiet -j "$jobs" "${includes[@]}" "${dirs[@]}" || status=1

[ $status -eq 0 ] && echo "static analysis: no findings"
exit $status
