#!/usr/bin/env bash
# Builds and runs the whole test suite: a normal build, then an ASan+UBSan build,
# the sound tests under ThreadSanitizer, then the fuzz targets side by side
# (scripts/run_fuzz.sh, MARN_FUZZ_BUDGET).
# Each phase uses every core; the time of each is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh libgtest-dev libxtst-dev libpixman-1-dev libjpeg-turbo-progs fonts-linuxlibertine xdg-utils desktop-file-utils xclip xdotool xvfb xauth x11-utils xfonts-base clang libclang-rt-14-dev gzip tar
jobs=$(nproc)

# Every display test starts an Xvfb of its own; none may reach the desktop's server.
unset DISPLAY

# Tests write only into their own temporary trees: a file that appears in the
# repository during the run fails it.
untracked() { git ls-files --others --exclude-standard 2>/dev/null | sort; }
untracked_before=$(untracked)

timings=()
run_suite() {
  local dir=$1; shift
  local start=$SECONDS
  cmake -S . -B "$dir" -G Ninja -DMARN_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 600)
  timings+=("$dir: $((SECONDS - start))s")
}

run_suite build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARN_BENCH=ON
# Every test program again in one process per shard, in a shuffled order, all
# side by side: a test that leans on what another left behind fails here. The
# order is fixed (MARN_SHUFFLE_SEED chooses another), so a run can be repeated
# exactly; each program prints the seed it used. The long programs run in
# four shards.
start=$SECONDS
seed=${MARN_SHUFFLE_SEED:-2026}
pids=()
for program in build/test/*_tests; do
  case $program in *wm_tests|*installer_tests|*platform_tests) shards=4 ;; *) shards=1 ;; esac
  for shard in $(seq 0 $((shards - 1))); do
    MARN_BUILD_DIR=$PWD/build/test GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard \
      "$program" --gtest_shuffle --gtest_random_seed="$seed" >"$program.shuffled.$shard.log" 2>&1 &
    pids+=("$!:$program.shuffled.$shard.log")
  done
done
shuffle_failed=0
for entry in "${pids[@]}"; do
  if ! wait "${entry%%:*}"; then
    log=${entry#*:}
    echo "run_tests: ${log%.shuffled.*} failed in a shuffled order (seed $seed, $log):"
    grep -E '^\[  FAILED|Failure' "$log" | head -40
    shuffle_failed=1
  fi
done
[ "$shuffle_failed" -eq 0 ] || exit 1
timings+=("shuffled (seed $seed): $((SECONDS - start))s")
# An application on the library as README.md describes it: tests/app_project
# adds the repository with add_subdirectory and builds the README's program,
# which the click test then runs under its own Xvfb.
start=$SECONDS
cmake -S tests/app_project -B build/app_project -G Ninja -DMARN_WERROR=ON >/dev/null
cmake --build build/app_project -j"$jobs"
MARN_FIRST_APP="$PWD/build/app_project/first_app" build/test/wm_tests --gtest_filter='FirstApp.*'
timings+=("build/app_project: $((SECONDS - start))s")
ASAN_OPTIONS=detect_leaks=1 run_suite build/asan -DCMAKE_BUILD_TYPE=Debug -DMARN_SANITIZE=ON
# The same project with the sanitizers on: the library's target carries their
# flags to the application's own objects. Only the program is built, and its
# click test runs once.
start=$SECONDS
cmake -S tests/app_project -B build/app_project_asan -G Ninja -DMARN_WERROR=ON -DMARN_SANITIZE=ON >/dev/null
cmake --build build/app_project_asan -j"$jobs" --target first_app
ASAN_OPTIONS=detect_leaks=1 MARN_FIRST_APP="$PWD/build/app_project_asan/first_app" build/test/wm_tests \
  --gtest_filter='FirstApp.*'
timings+=("build/app_project_asan: $((SECONDS - start))s")
# The sound mixer's thread under ThreadSanitizer: only the platform tests, and
# of them only the sound and WAV cases.
start=$SECONDS
cmake -S . -B build/tsan -G Ninja -DMARN_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARN_TSAN=ON >/dev/null
cmake --build build/tsan -j"$jobs" --target platform_tests
(cd build/tsan && TSAN_OPTIONS="halt_on_error=1" ctest --output-on-failure -j"$jobs" --timeout 600 -R '^(Sound|Wav)')
timings+=("build/tsan: $((SECONDS - start))s")
if [ -x scripts/run_fuzz.sh ]; then
  start=$SECONDS
  bash scripts/run_fuzz.sh
  timings+=("fuzz: $((SECONDS - start))s")
fi
appeared=$(comm -13 <(echo "$untracked_before") <(untracked))
if [ -n "$appeared" ]; then
  echo "run_tests: the tests left files in the repository:"
  echo "$appeared"
  exit 1
fi
echo "run_tests: passed on $jobs cores in ${SECONDS}s ($(IFS=,; echo "${timings[*]}"))"
