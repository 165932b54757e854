#!/usr/bin/env bash
# Builds and runs the whole test suite: a normal build, then an ASan+UBSan build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh libgtest-dev libxtst-dev libpixman-1-dev libjpeg-turbo-progs fonts-linuxlibertine xdg-utils desktop-file-utils xclip xvfb xauth clang libclang-rt-14-dev gzip tar
jobs=$(nproc)

# Display tests need an X server: start a private Xvfb unless one is given.
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then
      Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      xvfb_pid=$!
      trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
      export DISPLAY=:$n
      for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
      break
    fi
  done
fi

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DMARN_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 600)
}

run_suite build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARN_BENCH=ON
ASAN_OPTIONS=detect_leaks=1 run_suite build/asan -DCMAKE_BUILD_TYPE=Debug -DMARN_SANITIZE=ON
if [ -x scripts/run_fuzz.sh ]; then bash scripts/run_fuzz.sh; fi
