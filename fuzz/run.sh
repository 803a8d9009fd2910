#!/usr/bin/env bash
# Runs the fuzz harnesses for longer, by hand: builds them with clang and libFuzzer in
# build/fuzz, then fuzzes each for SECONDS (default 300), one after the other, each in its own
# working corpus under build/fuzz/work (kept between runs, so every run goes on from the last).
# Inputs that break a harness land in build/fuzz/artifacts; a summary of each run (executions,
# coverage, peak memory) goes to build/fuzz/stats.
#
#   bash fuzz/run.sh [--seconds N] [--jobs N] [HARNESS...]     (default: all harnesses)
#
# A broken input is replayed with  build/fuzz/bin/fuzz/fuzz_NAME FILE ; once fixed, copy it into
# fuzz/regressions/NAME/ so that every build replays it from then on.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
seconds=300
jobs=1
names=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    *) names+=("$1"); shift ;;
  esac
done
if [ ${#names[@]} -eq 0 ]; then
  names=($(sed -n 's/^orvanta_add_fuzzer(\([a-z_]*\) .*/\1/p' "$top/fuzz/CMakeLists.txt"))
fi

bash "$top/scripts/setup.sh"
build="$top/build/fuzz"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DORVANTA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target $(printf 'fuzz_%s ' "${names[@]}")

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$top/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p "$build/artifacts" "$build/stats"
status=0
for name in "${names[@]}"; do
  work="$build/work/$name"
  mkdir -p "$work"
  inputs=("$top/fuzz/corpus/$name")
  [ -d "$top/fuzz/regressions/$name" ] && inputs+=("$top/fuzz/regressions/$name")
  options=(-max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1
    -artifact_prefix="$build/artifacts/$name-")
  [ -f "$top/fuzz/dict/$name.dict" ] && options+=(-dict="$top/fuzz/dict/$name.dict")
  if [ "$jobs" -gt 1 ]; then
    options+=(-fork="$jobs" -ignore_crashes=1)
  fi
  echo "== $name ($seconds s)"
  if ! (cd "$build" && "$build/bin/fuzz/fuzz_$name" "${options[@]}" "$work" "${inputs[@]}") >"$build/stats/$name.log" 2>&1; then
    echo "   FAULT: see $build/stats/$name.log and $build/artifacts/"
    status=1
  fi
  grep -aE '^(stat::|#[0-9]+[[:space:]]+DONE)' "$build/stats/$name.log" | sed 's/^/   /' || true
done
exit $status
