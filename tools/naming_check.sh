#!/usr/bin/env bash
# The naming rule of ARCHITECTURE.md ("Style and naming"), checked by
# clang-tidy's readability-identifier-naming with the root .clang-tidy: every
# name the library, the simulator, the test program and the Python binding
# declare, the names fixed by the public contract excepted there.
# tools/naming_check.sh [build-dir]: reads <build-dir>/compile_commands.json
# (default build/); prints each name that breaks the rule and fails if any.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-"$root/build"}
jobs=${ORVO_JOBS:-2}
cd "$root"
if [ ! -f "$build_dir/compile_commands.json" ]; then
  echo "naming check: no $build_dir/compile_commands.json (configure the build first)" >&2
  exit 2
fi
# Each file once (a source compiled into several targets is listed once per
# target), our own sources only.
mapfile -t files < <(/usr/bin/python3 - "$build_dir/compile_commands.json" "$root" <<'PY'
import json, os, sys
root = sys.argv[2] + "/"
ours = ("source/", "tools/", "test_client/", "python/src/", "utils/")
seen = set()
for entry in json.load(open(sys.argv[1])):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if path.startswith(root) and path[len(root):].startswith(ours) and path not in seen:
        seen.add(path)
        print(path)
PY
)
report=$(mktemp)
trap 'rm -f "$report"' EXIT
printf '%s\n' "${files[@]}" | xargs -P "$jobs" -n 4 clang-tidy -p "$build_dir" --quiet 2>/dev/null >"$report" || true
# A header's names are reported once per file that includes it.
mapfile -t findings < <(grep 'warning: .*\[readability-identifier-naming\]' "$report" | sed "s|^$root/||" | sort -u)
if [ ${#findings[@]} -gt 0 ]; then
  printf '%s\n' "${findings[@]}"
  echo "naming check: ${#findings[@]} names break the naming rule (ARCHITECTURE.md, Style and naming)" >&2
  exit 1
fi
if grep -q 'error:' "$report"; then
  grep 'error:' "$report" >&2
  echo "naming check: clang-tidy could not read some files" >&2
  exit 1
fi
echo "naming check: ${#files[@]} files, every name follows the rule"
