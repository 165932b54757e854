#!/usr/bin/env bash
# Builds every libFuzzer target (fuzz/<name>_fuzz.cpp, clang with ASan+UBSan)
# and runs them side by side, one per core, from their seed corpora
# fuzz/corpus/<name>_fuzz/, within a fixed total budget of wall time.
# The corpus is copied to a scratch folder so the repository is never written.
# The whole library is built with coverage instrumentation so the fuzzer sees
# inside it. Any crash, leak, timeout or out-of-memory fails the script and
# prints the failing inputs.
# Seeds are files of real size, and length control is off: mutations reach the
# size of the largest seed (at least 4096 bytes) from the first run on, instead
# of growing from a few bytes. Each target reports its executions, its edges
# and the longest input in its corpus, so a target that stops short shows.
#   MARN_FUZZ_BUDGET   wall seconds of fuzzing for all targets together, after
#                      the build (default 200):
#                      each target gets budget / rounds, where a round is one
#                      target per core, bounded to MARN_FUZZ_MIN..MARN_FUZZ_MAX
#   MARN_FUZZ_MIN      least run time per target (default 5)
#   MARN_FUZZ_MAX      most run time per target (default 45)
#   MARN_FUZZ_JOBS     targets run at once (default: the number of cores)
#   MARN_FUZZ_TIMEOUT  per-input timeout in seconds (default 10)
#   MARN_FUZZ_BUILD    build folder (default build/fuzz)
#   MARN_FUZZ_ONLY     run only the targets named here (space-separated)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${MARN_FUZZ_BUILD:-build/fuzz}
case $build in /*) ;; *) build=$root/$build ;; esac
budget=${MARN_FUZZ_BUDGET:-200}
least=${MARN_FUZZ_MIN:-5}
most=${MARN_FUZZ_MAX:-45}
jobs=${MARN_FUZZ_JOBS:-$(nproc)}
timeout=${MARN_FUZZ_TIMEOUT:-10}

targets=()
for src in fuzz/*_fuzz.cpp; do
  [ -e "$src" ] || continue
  name=$(basename "$src" .cpp)
  if [ -n "${MARN_FUZZ_ONLY:-}" ] && [[ " $MARN_FUZZ_ONLY " != *" $name "* ]]; then
    continue
  fi
  targets+=("$name")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "run_fuzz: no fuzz targets"
  exit 0
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DMARN_FUZZ=ON -DMARN_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

[ "$jobs" -ge 1 ] || jobs=1
[ "$jobs" -le ${#targets[@]} ] || jobs=${#targets[@]}
rounds=$(( (${#targets[@]} + jobs - 1) / jobs ))
seconds=$(( budget / rounds ))
[ "$seconds" -ge "$least" ] || seconds=$least
[ "$seconds" -le "$most" ] || seconds=$most

scratch=$(mktemp -d "${TMPDIR:-/tmp}/marn-fuzz-XXXXXX")
# Each target runs in a process group of its own (job control), so an
# interrupted run stops every fuzzer it started.
set -m
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Runs one target in its own scratch folder; its output goes to a log and its
# exit status to a file, so parallel runs never mix their output.
fuzz_one() {
  local name=$1 dir=$scratch/$1
  mkdir -p "$dir/corpus" "$dir/work" "$dir/artifacts"
  if [ -d "fuzz/corpus/$name" ]; then
    cp -R "fuzz/corpus/$name/." "$dir/corpus/"
  fi
  # Further seed folders of the repository (test data), one a line in
  # fuzz/corpus/<name>.seeds: read, never written.
  local seeds=()
  if [ -f "fuzz/corpus/$name.seeds" ]; then
    while read -r folder; do
      [ -n "$folder" ] && [ -d "$root/$folder" ] && seeds+=("$root/$folder")
    done <"fuzz/corpus/$name.seeds"
  fi
  local status=0
  (cd "$dir/work" && TMPDIR="$dir/work" \
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    LSAN_OPTIONS="suppressions=$root/.ci/lsan.supp" \
    "$build/$name" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 -len_control=0 \
      -artifact_prefix="$dir/artifacts/" -print_final_stats=1 "$dir/corpus" ${seeds[@]+"${seeds[@]}"} \
      >"$dir/log" 2>&1) || status=$?
  echo "$status" >"$dir/status"
  local runs edges longest limit
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n1)
  edges=$(sed -n 's/^#[0-9].* cov: \([0-9]*\) .*/\1/p' "$dir/log" | tail -n1)
  longest=$(find "$dir/corpus" -type f -printf '%s\n' | sort -n | tail -n1)
  limit=$(sed -n 's/.*will not generate inputs larger than \([0-9]*\) bytes.*/\1/p' "$dir/log" | tail -n1)
  local figures="${runs:-?} runs, ${edges:-?} edges, longest input ${longest:-0} bytes (mutations up to ${limit:-?})"
  echo "$figures" >"$dir/figures"
  if [ "$status" -eq 0 ]; then
    echo "run_fuzz: $name passed: $figures"
  else
    echo "run_fuzz: $name FAILED (exit $status): $figures"
  fi
}

echo "run_fuzz: ${#targets[@]} targets, $jobs at a time, ${seconds}s each"
started=$SECONDS
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz_one "$name" &
  pids+=("$!")
done
wait || true
pids=()

failed=()
for name in "${targets[@]}"; do
  dir=$scratch/$name
  status=$(cat "$dir/status" 2>/dev/null || echo missing)
  [ "$status" = 0 ] && continue
  failed+=("$name")
  echo "run_fuzz: ---- $name (exit $status), its report:"
  # From the sanitizer's or libFuzzer's report on, without the shadow-memory map.
  if grep -q -E 'ERROR:|runtime error:|deadly signal' "$dir/log" 2>/dev/null; then
    awk '/ERROR:|runtime error:|deadly signal/ { on = 1 }
         /^Shadow byte/ { skip = 1 } /==ABORTING/ { skip = 0 }
         on && !skip && !/^(=>|  )0x[0-9a-f]+:/' "$dir/log" | head -n 120
  else
    tail -n 60 "$dir/log" 2>/dev/null || true
  fi
  echo "run_fuzz: $name reproducer(s), base64; run one with: $build/$name <file>"
  for artifact in "$dir/artifacts"/*; do
    [ -e "$artifact" ] || continue
    echo "  $(basename "$artifact"): $(base64 -w0 "$artifact" | head -c 4000)"
  done
done

echo "run_fuzz: per target: executions, edges, longest input in the corpus"
for name in "${targets[@]}"; do
  printf 'run_fuzz:   %-28s %s\n' "$name" "$(cat "$scratch/$name/figures" 2>/dev/null || echo 'no figures')"
done
echo "run_fuzz: fuzzing took $((SECONDS - started))s"
if [ ${#failed[@]} -ne 0 ]; then
  echo "run_fuzz: failing targets: ${failed[*]}"
  exit 1
fi
echo "run_fuzz: all ${#targets[@]} targets passed"
