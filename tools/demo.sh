#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the demonstration.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install_deps.sh"
build_dir=${ORVO_BUILD_DIR:-"$root/build"}
"$root/tools/build.sh" "$build_dir"
"$build_dir/examples/orvo_example_version"
