#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install_deps.sh"
build_dir=${ORVO_BUILD_DIR:-"$root/build"}
"$root/tools/build.sh" "$build_dir"
cd "$build_dir"
ctest --output-on-failure -j "${ORVO_JOBS:-$(nproc)}" --timeout 600
