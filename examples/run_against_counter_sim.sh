#!/usr/bin/env bash
# Runs an example program against a counter_sim of its own:
#   examples/run_against_counter_sim.sh COUNTER_SIM EXAMPLE [ARG...] [-- SIM_OPTION...]
# The simulator listens on ephemeral loopback ports; the example gets the
# manager and query URLs as its first two arguments, then ARG..., and runs in
# a scratch directory (its log files stay there). Passes when the example
# exits with 0 and its last line reads "NAME: done".
set -euo pipefail
counter_sim=$1
example=$2
shift 2
example_args=() sim_args=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do example_args+=("$1"); shift; done
[ $# -gt 0 ] && shift
sim_args=("$@")

work=$(mktemp -d "${TMPDIR:-/tmp}/orvo_example.XXXXXX")
"$counter_sim" --manager-port 0 --query-port 0 --trade-port 0 --udp-port 0 --quiet ${sim_args[@]+"${sim_args[@]}"} \
  >"$work/counter_sim.log" 2>&1 &
sim_pid=$!
finish() {
  kill -TERM "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT
for _ in $(seq 200); do
  grep -q "counter_sim ready" "$work/counter_sim.log" && break
  kill -0 "$sim_pid" 2>/dev/null || { cat "$work/counter_sim.log" >&2; exit 3; }
  sleep 0.05
done
ready=$(grep -m1 "counter_sim ready" "$work/counter_sim.log") || { echo "counter_sim did not start" >&2; exit 3; }
port() { sed -n "s/.* $1=\([0-9]*\).*/\1/p" <<<"$ready"; }

example=$(cd "$(dirname "$example")" && pwd)/$(basename "$example")
set +e
(cd "$work" && "$example" "tcp://127.0.0.1:$(port manager)" "tcp://127.0.0.1:$(port query)" \
  ${example_args[@]+"${example_args[@]}"}) | tee "$work/example.out"
status=${PIPESTATUS[0]}
set -e
[ "$status" -eq 0 ] || { echo "$(basename "$example") exited with $status" >&2; exit 1; }
tail -n 1 "$work/example.out" | grep -qx "$(basename "$example"): done"
