#!/usr/bin/env bash
# Main job: builds the library and the application and runs the application.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMARN_TESTS=OFF >/dev/null
cmake --build build/release -j"$(nproc)"
./build/release/installer --marn-version-continue --marn-info-continue
