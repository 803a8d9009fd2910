#!/usr/bin/env bash
# Set-up, then every test twice: in a sanitizer build (AddressSanitizer +
# UndefinedBehaviorSanitizer) and in the optimised build users run, where timing-dependent
# faults show that the sanitizers hide.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen
# Compiler-cache hits across checkouts in other folders: paths below the checkout are hashed
# relative to it.
export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=1
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$top/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run_suite() {
  local build="$1"; shift
  cmake -S "$top" -B "$build" -G Ninja "$@" >/dev/null
  cmake --build "$build"
  (cd "$build" && ctest --output-on-failure -j2)
}

echo "== sanitizer build"
run_suite "$top/build/asan" -DCMAKE_BUILD_TYPE=Debug -DORVANTA_SANITIZE=ON
echo "== optimised build"
run_suite "$top/build/release" -DCMAKE_BUILD_TYPE=Release -DORVANTA_BUILD_BENCH=OFF
echo "== fuzz harnesses (clang, libFuzzer): each over its corpus, then a few seconds more"
cmake -S "$top" -B "$top/build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DORVANTA_BUILD_BENCH=OFF >/dev/null
cmake --build "$top/build/fuzz" --target fuzzers
(cd "$top/build/fuzz" && ctest -L fuzz --output-on-failure -j2)
