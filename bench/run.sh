#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them. Each prints its figures as ratios against a
# baseline measured in the same run. Pass --quick for short runs.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/scripts/setup.sh"
build="$top/build/release"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target cutterlink_bench menuparams_bench usb_bench VarnoUSB plotfile_bench queue_bench resource_libraries
quick=0
[ "${1:-}" = "--quick" ] && quick=1
echo "== cutter link =="
if [ $quick = 1 ]; then "$build/bin/cutterlink_bench" --quick; else "$build/bin/cutterlink_bench"; fi
echo "== menu replies =="
if [ $quick = 1 ]; then "$build/bin/menuparams_bench" --benchmark_min_time=0.05; else "$build/bin/menuparams_bench"; fi
echo "== USB =="
if [ $quick = 1 ]; then "$build/bin/usb_bench" --quick; else "$build/bin/usb_bench"; fi
echo "== cut-file preview =="
if [ $quick = 1 ]; then "$build/bin/plotfile_bench" --benchmark_min_time=0.05; else "$build/bin/plotfile_bench"; fi
echo "== queue folder and window =="
if [ $quick = 1 ]; then "$build/bin/queue_bench" --quick; else "$build/bin/queue_bench"; fi
