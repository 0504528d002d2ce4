#!/usr/bin/env bash
# Installs what is needed, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORALIX_BUILD_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target voralix-convert voralix-sample
# Until the GUI exists: convert a generated sample TIFF with the command-line front end.
mkdir -p build/sample
./build/bench/voralix-sample build/sample/sample.tif
./build/cli/voralix-convert -o build/sample/sample.pdf build/sample/sample.tif
echo "wrote build/sample/sample.pdf"
