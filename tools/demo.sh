#!/usr/bin/env bash
# The README's first command. Installs what is missing, builds the library,
# the counter simulator and trade_probe, starts counter_sim on loopback and
# runs trade_probe through a scripted trading session (tools/demo_session.txt):
# login with the manager, an order that trades, one that rests and is
# cancelled, a batch, fund, position and order queries, a transfer, 10 000
# orders on a schedule (one due every 250 us) with the latency recorder on,
# the same schedule through a raw socket client on the same simulator,
# logout. The callbacks are shown as they arrive; at the end come the latency
# table of both loops side by side and the path of its plot.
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
  [ -f "$sandbox/run/0_start.txt" ] || exit "$status"
  echo "== the latency files it left:" >&2
fi

echo
echo "== latency of the 10 000 scheduled orders to their onRspInsertOrder: the library beside a raw socket client"
echo "   (from the due time: what a strategy on its own schedule waits, late calls included; from the call:"
echo "   the service time; ratio: library / raw client)"
beside=()
[ -f "$sandbox/run/1_start.txt" ] && beside=(--beside 1_start.txt)
(cd "$sandbox/run" && python3 ../tools/latency_report.py 0_start.txt 0_end.txt "${beside[@]}" \
  --result compare_result.txt --plot compare_latency.png) || true
echo "(samples: $sandbox/run/0_*.txt, the raw client's 1_*.txt; response log:" \
  "$sandbox/api_txt_config/api_rsp_logs.log)"
exit "$status"
