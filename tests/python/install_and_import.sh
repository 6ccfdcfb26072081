#!/usr/bin/env bash
# Installs the build into a scratch prefix and imports the installed package
# from the Debian layout, with no LD_LIBRARY_PATH: the module must find the
# installed library by its run path.
set -euo pipefail
build="$1"; python="$2"
scratch=$(mktemp -d "$build/python-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
package="$scratch/prefix/lib/python3/dist-packages/oxmlib2"
for f in __init__.py _oxmlib2.pyi py.typed; do
  [ -e "$package/$f" ] || { echo "missing from the install: $f"; exit 1; }
done
ls "$package"/_oxmlib2.*.so >/dev/null
unset LD_LIBRARY_PATH
cd "$scratch"
PYTHONPATH="$scratch/prefix/lib/python3/dist-packages" "$python" - <<'PY'
import os, numpy as np, oxmlib2
assert os.path.dirname(oxmlib2.__file__).endswith("dist-packages/oxmlib2"), oxmlib2.__file__
oxmlib2.build("installed.oxm", lines=576)
with oxmlib2.Clip("installed.oxm", "r+") as clip:
    clip.write(0, field1=np.full((288, 720, 2), 9, np.uint8))
with open("/proc/self/maps") as maps:
    libraries = [line.split()[-1] for line in maps if "libOxmLib2" in line]
assert libraries and all("/prefix/lib/" in p for p in libraries), libraries
PY
