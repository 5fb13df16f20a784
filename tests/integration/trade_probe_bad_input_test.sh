#!/usr/bin/env bash
# trade_probe's refusals: an unknown command, a missing request file, a
# missing configuration file and a field a command does not have each end an
# unattended run with a message and exit status 2, before anything reaches
# the counter. quit and exit end a session as the end of input does. The
# request files are found from any working directory, or in the directory
# --config-dir names.
# trade_probe_bad_input_test.sh BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect NAME STATUS MESSAGE COMMANDS...: runs the commands, one per line.
expect() {
  local name=$1 status=$2 message=$3
  shift 3
  printf '%s\n' "$@" >"$work/$name.txt"
  "$root/tools/probe_session.sh" "$build_dir" "$work/$name" "$work/$name.txt" >"$work/$name.out" 2>&1
  local got=$?
  local why=""
  [ "$got" -eq "$status" ] || why="exit status $got, wanted $status"
  grep -qF -- "$message" "$work/$name.out" || why="$why; no \"$message\""
  grep -q "counter_sim: stopped; [0-9]* connections, 0 frames received" "$work/$name.out" || why="$why; frames reached the counter"
  if [ -n "$why" ]; then
    echo "FAIL $name: $why"
    sed 's/^/    /' "$work/$name.out" | tail -20
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

printf 'configPath = %s/nowhere.ini\nAccountID = 1\nPassword = x\nNode = 0\nMarket = 1\n' "$work" >"$work/login_missing_config.txt"

expect unknown_command 2 "autotest# function not found!" "reqFlyToTheMoon" "createTraderApi"
expect missing_request_file 2 "config param file not exist,path [../api_txt_config/nowhere.txt]" \
  createTraderApi registerSpi "reqQryFund nowhere.txt"
expect missing_config_file 2 "config param file not exist,path [$work/nowhere.ini]" \
  createTraderApi registerSpi "reqLogin $work/login_missing_config.txt"
expect before_create 1 "Please do createTraderApi at first." getversion
expect unknown_field 2 "reqInsertOrder has no field Colour" \
  createTraderApi registerSpi "reqInsertOrder Volume=300 Colour=red"
expect quit 0 "autotest# [createTraderApi]" createTraderApi quit reqFlyToTheMoon
expect exit 0 "autotest# [createTraderApi]" createTraderApi "  exit  " reqFlyToTheMoon

# run NAME WANTED_STATUS MESSAGE DIR PROBE_ARGS...: commands on standard input
# (createTraderApi, getErrMsg), the probe started in DIR.
run() {
  local name=$1 status=$2 message=$3 dir=$4
  shift 4
  local got
  (cd "$dir" && printf 'createTraderApi\ngetErrMsg\n' | "$build_dir/test_client/trade_probe" "$@") >"$work/$name.out" 2>&1
  got=$?
  if [ "$got" -ne "$status" ] || ! grep -qF -- "$message" "$work/$name.out"; then
    echo "FAIL $name: exit status $got (wanted $status), or no \"$message\""
    sed 's/^/    /' "$work/$name.out" | tail -20
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}
mkdir -p "$work/elsewhere"
run from_elsewhere 0 "autotest# [getErrMsg]" "$work/elsewhere"
run config_dir_missing 2 "getErrMsg.txt is in none of the request directories: $work/nowhere/ (no such directory)" \
  "$work/elsewhere" --config-dir "$work/nowhere"

[ "$failures" -eq 0 ]
