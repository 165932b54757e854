#!/usr/bin/env bash
# Builds every libFuzzer target (fuzz/<name>_fuzz.cpp, clang with ASan+UBSan)
# and runs each for a bounded time from its seed corpus fuzz/corpus/<name>_fuzz/.
# The corpus is copied to a scratch folder so the repository is never written.
# The whole library is built with coverage instrumentation so the fuzzer sees
# inside it. Any crash, leak, timeout or out-of-memory fails the script.
#   MARN_FUZZ_SECONDS  run time per target (default 45)
#   MARN_FUZZ_TIMEOUT  per-input timeout in seconds (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=build/fuzz
seconds=${MARN_FUZZ_SECONDS:-45}
timeout=${MARN_FUZZ_TIMEOUT:-10}

targets=()
for src in fuzz/*_fuzz.cpp; do
  [ -e "$src" ] || continue
  targets+=("$(basename "$src" .cpp)")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "run_fuzz: no fuzz targets"
  exit 0
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DMARN_FUZZ=ON -DMARN_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/marn-fuzz-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failed=()
for name in "${targets[@]}"; do
  corpus=$scratch/$name/corpus
  work=$scratch/$name/work
  artifacts=$scratch/$name/artifacts
  mkdir -p "$corpus" "$work" "$artifacts"
  if [ -d "fuzz/corpus/$name" ]; then
    cp -R "fuzz/corpus/$name/." "$corpus/"
  fi
  echo "run_fuzz: $name for ${seconds}s"
  if ! (cd "$work" && TMPDIR="$work" \
        ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
        UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        LSAN_OPTIONS="suppressions=$root/.ci/lsan.supp" \
        "$root/$build/$name" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 \
          -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus"); then
    failed+=("$name")
    echo "run_fuzz: $name FAILED; reproducer(s):"
    for artifact in "$artifacts"/*; do
      [ -e "$artifact" ] || continue
      echo "  $(basename "$artifact"): $(base64 -w0 "$artifact" | head -c 4000)"
    done
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "run_fuzz: failing targets: ${failed[*]}"
  exit 1
fi
echo "run_fuzz: all ${#targets[@]} targets passed"
