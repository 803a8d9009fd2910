#!/usr/bin/env bash
# Set-up, a Release build, and Orvanta. With no cutter configured, a virtual cutter is started
# on a pseudo-terminal and Orvanta uses it.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/scripts/setup.sh"
build="$top/build/release"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target orvanta orvanta-cli varno-cutter-sim resource_libraries
bin="$build/bin"

sim_pid=""
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true; }
trap cleanup EXIT

# Orvanta uses ORVANTA_DEFAULT_PORT only while no port is stored in its settings.
if [ -x "$bin/varno-cutter-sim" ]; then
  fifo="$(mktemp -u)"; mkfifo "$fifo"
  "$bin/varno-cutter-sim" >"$fifo" &
  sim_pid=$!
  exec 3<"$fifo"; rm -f "$fifo"
  read -r pty <&3
  echo "Virtual cutter on $pty"
  export ORVANTA_DEFAULT_PORT="$pty"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  exec_prefix=(xvfb-run -a)
  echo "No display found: starting under Xvfb."
else
  exec_prefix=()
fi
"${exec_prefix[@]}" "$bin/orvanta" "$@"
