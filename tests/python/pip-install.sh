#!/usr/bin/env bash
# pip installs the lpttest package from its folder into a new virtual
# environment, offline, and the installed copy drives the virtual port.
#   pip-install.sh PYTHON PACKAGE_DIR LIBRARY
set -euo pipefail
python=$1
package=$2
library=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The source folder stays clean: pip builds from a copy.
cp -r "$package" "$work/src"
"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/pip" install --quiet --no-index --no-build-isolation --no-deps \
    --disable-pip-version-check "$work/src"
cd "$work"
LPTTEST_LIBRARY=$library "$work/venv/bin/python" - <<'PY'
import os
import lpttest, lpttest.parallel
where = os.path.dirname(lpttest.__file__)
assert "/venv/" in where, where
assert os.path.exists(os.path.join(where, "py.typed")), "py.typed not installed"
with lpttest.Port.virtual("loopback") as port:
    port.drive(2, True)
    assert port.pin(15), "D0 did not reach nError through the plug"
print("installed at", where)
PY
