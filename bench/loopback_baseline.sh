#!/usr/bin/env bash
# The loopback wire on this machine, as sockperf measures it: TCP ping-pong of
# 140-byte messages, full round trip, in the two polling styles of
# order_round_trip: blocking (sockperf's defaults: the server waits in epoll,
# the client blocks in recv) and busy-poll (non-blocking sockets read in a
# loop on both sides). The raw client rows of
# order_round_trip should sit near these figures.
#   bench/loopback_baseline.sh [seconds per style, default 2]
set -euo pipefail
command -v sockperf >/dev/null || { echo "sockperf not installed (tools/install_deps.sh)"; exit 1; }
seconds=${1:-2}
port=$((20000 + RANDOM % 20000))

run_style() {  # name, then the options both ends take
    local name=$1
    shift
    sockperf server --tcp -i 127.0.0.1 -p "$port" "$@" >/dev/null 2>&1 &
    local server=$!
    sleep 0.5
    local out
    out=$(sockperf ping-pong --tcp -i 127.0.0.1 -p "$port" -m 140 -t "$seconds" --full-rtt "$@" 2>&1 || true)
    kill -9 "$server" 2>/dev/null || true  # a spinning server does not stop on SIGTERM
    wait "$server" 2>/dev/null || true
    pct() { echo "$out" | awk -v p="percentile $1" 'index($0, p) { print $NF; exit }'; }
    printf "%-10s %9s %9s %9s %9s\n" "$name" "$(pct 50.000)" "$(pct 90.000)" "$(pct 99.000)" "$(pct 99.900)"
    port=$((port + 1))
}

printf "sockperf, loopback TCP, 140 bytes, round trip (us)\n%-10s %9s %9s %9s %9s\n" "" p50 p90 p99 p99.9
run_style blocking
run_style busy-poll --nonblocked
