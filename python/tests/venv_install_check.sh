#!/usr/bin/env bash
# Installs the package with pip into a new virtual environment made with
# --system-site-packages (no package index is used) and imports it from
# there: venv_install_check.sh <build-dir> <python-source-dir> <python>
# The module comes from the given build (ORVO_BUILD_DIR); the package sources
# are copied first so the install writes nothing into the source tree.
set -euo pipefail
build=$1
source=$2
python=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$python" -m venv --system-site-packages "$work/venv"
mkdir "$work/src"
cp -r "$source/setup.py" "$source/orvo" "$work/src/"
ORVO_BUILD_DIR=$build PIP_NO_INDEX=1 "$work/venv/bin/python" -m pip install -q --no-build-isolation "$work/src"

cd "$work"
env -u PYTHONPATH "$work/venv/bin/python" - "$work/venv" <<'PY'
import os
import sys

import orvo

venv = sys.argv[1]
assert orvo.__file__.startswith(venv), orvo.__file__
package = os.path.dirname(orvo.__file__)
assert os.path.exists(os.path.join(package, "__init__.pyi")), "type stubs not installed"
api = orvo.TraderApi()
assert api.callback_queue_depth() == 0
api.release()
print("orvo %s installed in %s" % (orvo.__version__, package))
PY
