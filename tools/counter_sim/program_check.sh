#!/bin/sh
# The counter_sim program as scripts use it: one ready line naming four
# ports, a clean stop on SIGTERM and on SIGINT, --help, and a refusal of an
# unknown option.
set -u
bin=$1
out=$(mktemp)
trap 'rm -f "$out"' EXIT
ready='^counter_sim ready manager=[0-9][0-9]* query=[0-9][0-9]* trade=[0-9][0-9]* udp=[0-9][0-9]* address=127\.0\.0\.1$'

for signal in TERM INT; do
  : >"$out"
  "$bin" --quiet >>"$out" 2>/dev/null &
  pid=$!
  i=0
  while [ $i -lt 100 ] && ! grep -q "$ready" "$out"; do sleep 0.05; i=$((i + 1)); done
  if ! grep -q "$ready" "$out"; then
    kill -KILL $pid 2>/dev/null
    echo "no ready line: $(cat "$out")"
    exit 1
  fi
  kill -$signal $pid
  wait $pid
  status=$?
  if [ $status -ne 0 ]; then echo "SIG$signal: exit status $status"; exit 1; fi
done

"$bin" --help | grep -q -- '--refuse-login' || { echo "--help lacks the fault options"; exit 1; }
if "$bin" --no-such-option >/dev/null 2>&1; then echo "an unknown option was accepted"; exit 1; fi
echo "counter_sim program checks passed"
