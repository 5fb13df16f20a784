#!/usr/bin/env bash
# The demonstration's scripted session (tools/demo_session.txt) against
# counter_sim: trade_probe must exit 0, print the callbacks of every step with
# their request ids and key fields, and leave the latency figures of the
# 10 000 paced orders and the raw client's samples of the same schedule.
# Then a short session of batches and single orders: every order reaches the
# counter with an id of its own.
# trade_probe_session_test.sh BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=$1
sandbox=$(mktemp -d)
trap 'rm -rf "$sandbox"' EXIT
out=$sandbox/session/probe.out
failures=0
ids_out=$sandbox/ids/probe.out
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

"$root/tools/probe_session.sh" "$build_dir" "$sandbox/session" "$root/tools/demo_session.txt" >"$sandbox/all.out" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "exit status $status: $(grep '^trade_probe: ' "$sandbox/all.out")"
"$root/tools/probe_session.sh" "$build_dir" "$sandbox/ids" "$root/tests/integration/trade_probe_ids_session.txt" \
  >"$sandbox/ids.out" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "ids session: exit status $status: $(grep '^trade_probe: ' "$sandbox/ids.out")"

# block CALLBACK REQUEST_ID: the printed blocks of that callback for that request.
# A banner may follow the prompt on its line: the callback thread prints while
# the command loop waits at "autotest# ".
block() {
  awk -v banner="========$1=======" -v id="nRequestID: $2" '
    $0 == banner || $0 == "autotest# " banner { inside = 1; text = ""; matched = 0 }
    inside { text = text $0 "\n"; if ($0 == id) matched = 1 }
    inside && /^bIsLast: / { inside = 0; if (matched) printf "%s", text }' "${3:-$out}"
}
# expect CALLBACK REQUEST_ID LINE...: a block of the callback for the request holds every line.
expect() {
  local callback=$1 id=$2
  shift 2
  local text
  text=$(block "$callback" "$id")
  if [ -z "$text" ]; then
    fail "no $callback for request $id"
    return
  fi
  for line in "$@"; do
    grep -qxF -- "$line" <<<"$text" || fail "$callback for request $id lacks \"$line\""
  done
}

# Request ids: reqLogin 0, the filled order 1, the resting order 2, its cancel
# 3, the batch 4, fund query 5, position query 6, order query 7, transfer 8,
# the paced orders 9 to 10008, logout 10009.
expect onRspLoginManager 0 "ErrorID: 0"
expect onRspLogin 0 "ErrorID: 0" "AccountID: 100200300400"
grep -q "========onFrontTradeConnect=======$" "$out" || fail "no onFrontTradeConnect"
expect onRspInsertOrder 1 "ErrorID: 0" "SecuritiesID: 600000" "Direction: 1" "Volume: 200"
expect onRtnTrade 1 "TradeVolume: 100" "TradePrice: 10.5"
expect onRspInsertOrder 2 "ErrorID: 0" "SecuritiesID: 000001"
expect onRspCancelOrder 3 "ErrorID: 0" "OrigUserLocalID: 5000"
expect onRtnOrder 3 "OrderStatus: 5"
grep -qx "SplitOrderVolume: 3" "$out" || fail "the batch did not report 3 orders"
[ "$(block onRspInsertOrder 4 | grep -c '^ErrorID: 0$')" -eq 3 ] || fail "the batch's 3 orders were not all answered"
expect onRspQryFund 5 "ErrorID: 0" "AccountID: 100200300400"
expect onRspQryPosition 6 "ErrorID: 0" "SecuritiesID: 600000"
expect onRspQryOrder 7 "ErrorID: 0"
expect onRspBTFundTransfer 8 "ErrorID: 0"
expect onRspLogout 10009 "ErrorID: 0"
grep -q "^recorder off: 10000 orders timed" "$out" || fail "the recorder did not time 10000 orders"

result=$sandbox/session/run/0_result.txt
if [ -f "$result" ]; then
  for row in "planned 10000" "answered 10000" "refused by the counter 0" "never answered 0"; do
    grep -qE "^${row% *} +${row##* }$" "$result" || fail "the latency table lacks \"$row\": $(head -6 "$result")"
  done
  # min, p50, p90, p99, p99.9 and max, from the due time and from the call.
  [ "$(grep -cE '^  (min|p50|p90|p99|p99\.9|max) +[0-9]+\.[0-9]$' "$result")" -eq 12 ] || fail "latency figures missing"
  [ -s "$sandbox/session/run/0_latency.png" ] || fail "no latency plot"
else
  fail "no latency result file"
fi
grep -q "^raw client: 10000 of 10000 sent, 10000 answered" "$out" || fail "the raw client's loop did not complete"
for file in 1_due.txt 1_start.txt 1_end.txt; do
  [ "$(grep -c '=[1-9]' "$sandbox/session/run/$file")" -eq 10000 ] || fail "the raw client's $file lacks samples"
done

# Request ids of the ids session: reqLogin 0, batch 1, order 2, batch 3,
# order 4 (its Volume and LimitPrice given on the command line), logout 5.
ids=$(awk '/========onRspInsertOrder=======$/ { inside = 1 } inside && sub(/^UserLocalID: /, "") { print }
  /^bIsLast: / { inside = 0 }' "$ids_out" | sort -n)
[ "$(wc -l <<<"$ids")" -eq 8 ] || fail "the ids session's 8 orders were not all answered: $(echo $ids)"
[ -z "$(uniq -d <<<"$ids")" ] || fail "an order id was handed out twice: $(echo $ids)"
out=$ids_out expect onRspInsertOrder 4 "Volume: 300" "LimitPrice: 11"
if [ "$failures" -ne 0 ]; then
  tail -40 "$sandbox/all.out"
  exit 1
fi
echo "session ok"
