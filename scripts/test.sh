#!/usr/bin/env bash
# All the tests: installs what is missing, builds the host and windows presets,
# runs ctest for both (the Windows programs under wine on a virtual display),
# prints ctest's summaries and exits non-zero on any failure.
set -uo pipefail
cd "$(dirname "$(realpath "$0")")/.."
scripts/install-deps.sh tests || exit 1

jobs=$(nproc)
declare -A summary
failed=0

run_preset() {  # run_preset NAME [wrapper...]
  local preset=$1
  shift
  local log=build/$preset-ctest.log
  mkdir -p build
  if ! cmake --preset "$preset" >/dev/null || ! cmake --build --preset "$preset" -j "$jobs"; then
    summary[$preset]="build failed"
    failed=1
    return
  fi
  "$@" ctest --preset "$preset" -j "$jobs" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  summary[$preset]=$(grep -E 'tests passed|tests failed' "$log" | tail -n1)
  [[ -n ${summary[$preset]} ]] || summary[$preset]="no ctest summary (exit $rc)"
  (( rc == 0 )) || failed=1
}

run_preset host
run_preset windows scripts/with-display.sh build/windows/wine

echo
echo "== summary =="
for preset in host windows; do printf '%-8s %s\n' "$preset" "${summary[$preset]:-not run}"; done
exit $failed
