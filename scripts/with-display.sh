#!/usr/bin/env bash
# Runs a command on a virtual display with the private wine prefix PREFIX, then
# ends that prefix's wine server so nothing outlives the display.
# Usage: with-display.sh PREFIX COMMAND [ARGS...]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
prefix=$(realpath -m "$1")
shift
"$here/wine-prefix.sh" "$prefix"
. "$here/wine-env.sh" "$prefix"
exec xvfb-run -a bash -c '"$@"; rc=$?; wineserver -k 2>/dev/null; exit $rc' with-display "$@"
