#!/usr/bin/env bash
# The README's first command. Installs what is missing, builds the library,
# the counter simulator and trade_probe, starts counter_sim on loopback and
# runs trade_probe through a scripted trading session (tools/demo_session.txt):
# login with the manager, an order that trades, one that rests and is
# cancelled, a batch, fund, position and order queries, a transfer, 10 000
# paced orders with the latency recorder on, logout. The callbacks are shown
# as they arrive; at the end come the latency table and the path of its plot.
# Everything the session writes stays in <build>/demo/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install_deps.sh"
build_dir=${ORVO_BUILD_DIR:-"$root/build"}
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" -j "${ORVO_JOBS:-$(nproc)}" --target OrvoSecuritiesAPI counter_sim trade_probe

sandbox="$build_dir/demo"
echo "== the trading session: trade_probe $root/tools/demo_session.txt against counter_sim"
status=0
"$root/tools/probe_session.sh" "$build_dir" "$sandbox" "$root/tools/demo_session.txt" || status=$?
if [ "$status" -ne 0 ]; then
  echo "== the session failed (trade_probe exit status $status); its output is in $sandbox/probe.out" >&2
  exit "$status"
fi

echo
echo "== latency of the 10 000 paced orders: reqInsertOrder call to onRspInsertOrder callback"
cat "$sandbox/run/0_result.txt"
echo "(samples: $sandbox/run/0_start.txt and 0_end.txt; response log: $sandbox/api_txt_config/api_rsp_logs.log)"
