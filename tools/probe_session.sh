#!/usr/bin/env bash
# Runs trade_probe through a command file against a counter_sim of its own,
# in a sandbox: tools/probe_session.sh BUILD_DIR SANDBOX COMMAND_FILE [counter_sim options...]
#
# The sandbox gets a copy of api_txt_config/ whose addresses name the
# simulator's ports (ephemeral, so that runs never collide), the analysis
# program under tools/, and run/, the probe's working directory, where
# "../api_txt_config/" resolves to the copy. The probe's output goes to
# standard output and to SANDBOX/probe.out, the simulator's to
# SANDBOX/counter_sim.log. The exit status is the probe's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "$1" && pwd)
sandbox=$2
commands=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
shift 3

rm -rf "$sandbox"
mkdir -p "$sandbox/run" "$sandbox/tools"
sandbox=$(cd "$sandbox" && pwd)
cp -r "$root/api_txt_config" "$sandbox/api_txt_config"
cp "$root/tools/latency_report.py" "$sandbox/tools/"

"$build_dir/tools/counter_sim/counter_sim" --scenario "$root/tools/probe_session.ini" \
  --manager-port 0 --query-port 0 --trade-port 0 --udp-port 0 "$@" >"$sandbox/counter_sim.log" 2>&1 &
sim_pid=$!
stop_sim() {
  if kill -0 "$sim_pid" 2>/dev/null; then
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
}
trap stop_sim EXIT
for _ in $(seq 200); do
  grep -q "counter_sim ready" "$sandbox/counter_sim.log" && break
  kill -0 "$sim_pid" 2>/dev/null || { cat "$sandbox/counter_sim.log" >&2; exit 3; }
  sleep 0.05
done
ready=$(grep -m1 "counter_sim ready" "$sandbox/counter_sim.log") || { echo "counter_sim did not start" >&2; exit 3; }
port() { sed -n "s/.* $1=\([0-9]*\).*/\1/p" <<<"$ready"; }
# Two steps, through names: a port the kernel gave may itself be one of the
# fixed numbers (41201-41204 lie in the ephemeral range), and replacing the
# numbers one after another would then rewrite an address already rewritten.
to_names=() to_ports=()
for channel in manager:41201 query:41202 trade:41203 udp:41204; do
  name=${channel%%:*} fixed=${channel#*:}
  to_names+=(-e "s/127\.0\.0\.1:$fixed/127.0.0.1:@$name@/g")
  to_ports+=(-e "s/@$name@/$(port "$name")/g")
done
sed -i "${to_names[@]}" "${to_ports[@]}" "$sandbox"/api_txt_config/*
echo "$ready"

set +e
(cd "$sandbox/run" && "$build_dir/test_client/trade_probe" "$commands") 2>&1 | tee "$sandbox/probe.out"
status=${PIPESTATUS[0]}
set -e
stop_sim
trap - EXIT
grep "counter_sim: stopped" "$sandbox/counter_sim.log" || true
exit "$status"
