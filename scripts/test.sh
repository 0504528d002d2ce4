#!/usr/bin/env bash
# Installs what is needed, builds the project twice (plain and with address and
# undefined-behaviour sanitizers) and runs every test in both builds; the
# engine's and the GUI's tests (conversions started from the dialog, where the
# toolkit adopts the locale) run once more under a comma-decimal locale.
# The static analysis and the check that every text is translated run first;
# both builds treat compiler warnings as errors, and the sanitizer build also
# replays the fuzz targets' inputs. The
# README's install steps run once more in a fresh copy of the sources.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
bash scripts/static-analysis.sh
# Every text of the sources is in the catalog and translated.
bash scripts/translations.sh check

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORALIX_BUILD_TESTS=ON -DVORALIX_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest -j "$jobs" --output-on-failure)
(cd build && LC_ALL=de_DE.UTF-8 ctest -j "$jobs" --output-on-failure -L "engine|app")
# The README's install steps, in a fresh copy of the sources.
bash tests/install/readme_install.sh

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVORALIX_SANITIZE=ON -DVORALIX_BUILD_TESTS=ON -DVORALIX_WERROR=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest -j "$jobs" --output-on-failure)
