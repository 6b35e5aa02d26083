#!/usr/bin/env bash
# The main job: builds PelmoHelper.dll for 32-bit Windows and shows it working
# under wine, in the build tree's private prefix.
set -euo pipefail
cd "$(dirname "$(realpath "$0")")/.."
scripts/install-deps.sh demo
cmake --preset windows >/dev/null
cmake --build --preset windows --target PelmoHelper pelmo_demo
echo "built $(pwd)/build/windows/bin/PelmoHelper.dll"
cd build/windows/bin
exec ../../../scripts/with-display.sh ../wine wine pelmo_demo.exe PelmoHelper.dll
