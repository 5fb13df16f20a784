#!/usr/bin/env bash
# Installs the package with pip into a new virtual environment made with
# --system-site-packages (no package index is used) and imports it from
# there: venv_install_check.sh <build-dir> <python-source-dir> <python>
# The module comes from the given build (ORVO_BUILD_DIR). Checks that the
# install wrote nothing into the source tree, that the installed module's
# library search path is $ORIGIN alone and that it loads the library
# installed beside it.
set -euo pipefail
build=$1
source=$2
python=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

listing() { (cd "$source" && find . -name __pycache__ -prune -o -print | sort); }

"$python" -m venv --system-site-packages "$work/venv"
listing >"$work/before"
ORVO_BUILD_DIR=$build PIP_NO_INDEX=1 "$work/venv/bin/python" -m pip install -q --no-build-isolation "$source"
listing >"$work/after"
if ! diff "$work/before" "$work/after"; then
  echo "pip install wrote into the source tree $source" >&2
  exit 1
fi

cd "$work"
env -u PYTHONPATH -u LD_LIBRARY_PATH "$work/venv/bin/python" - "$work/venv" <<'PY'
import os
import subprocess
import sys

import orvo

venv = sys.argv[1]
assert orvo.__file__.startswith(venv), orvo.__file__
package = os.path.dirname(orvo.__file__)
assert os.path.exists(os.path.join(package, "__init__.pyi")), "type stubs not installed"
module = orvo._orvo.__file__
dynamic = subprocess.run(["readelf", "-d", module], check=True, capture_output=True, text=True).stdout
paths = [line.split("[", 1)[1].rstrip("]") for line in dynamic.splitlines() if "RUNPATH" in line or "RPATH" in line]
assert paths == ["$ORIGIN"], "library search path of %s: %s" % (module, paths)
with open("/proc/self/maps") as maps:
    loaded = {line.split()[-1] for line in maps if "libOrvoSecuritiesAPI" in line}
assert loaded and all(path.startswith(package) for path in loaded), loaded
api = orvo.TraderApi()
assert api.callback_queue_depth() == 0
api.release()
print("orvo %s installed in %s" % (orvo.__version__, package))
PY
