#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the demonstration: the
# library's version and error texts from a minimal application, the counter
# simulator started and stopped as a real program, and the round-trip figures
# of orders through the simulator.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install_deps.sh"
build_dir=${ORVO_BUILD_DIR:-"$root/build"}
"$root/tools/build.sh" "$build_dir"

echo "== a minimal application"
"$build_dir/examples/orvo_example_version"

echo "== the counter simulator"
sim_log=$(mktemp)
"$build_dir/tools/counter_sim/counter_sim" --mode fill >"$sim_log" 2>&1 &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; rm -f "$sim_log"' EXIT
for _ in $(seq 100); do
  grep -q "counter_sim ready" "$sim_log" && break
  sleep 0.05
done
grep "counter_sim ready" "$sim_log"
kill -TERM "$sim_pid"
wait "$sim_pid" && echo "counter_sim stopped cleanly"

echo "== orders through the simulator in echo mode (latency and throughput)"
"$build_dir/bench/counter_sim_bench" --benchmark_min_time=0.2
