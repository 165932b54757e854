#!/usr/bin/env bash
# Main job: builds the library and the application and runs the application.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMARN_TESTS=OFF >/dev/null
cmake --build build/release -j"$(nproc)"
# Until a sample installer exists: the version, the information and the usage
# text, which ends the program with status 255 like every command-line mode.
status=0
./build/release/installer --marn-version-continue --marn-info-continue -h || status=$?
if [ "$status" -ne 255 ]; then
  echo "run_main: the installer's usage ended with status $status, not 255" >&2
  exit 1
fi
