#!/usr/bin/env bash
# All the tests: installs what is missing, builds the host, host-asan, windows
# and windows-x64 presets, runs ctest for each (host-asan: the whole native suite
# under Address, UndefinedBehavior and Leak sanitizers, the fuzz corpora
# included; the Windows programs under wine on a virtual display, the 64-bit
# ones in a 64-bit prefix), the lock tests under
# ThreadSanitizer, prints ctest's summaries and exits non-zero on any failure.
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

# The catalogue's lock tests again under ThreadSanitizer (only what they need is built).
run_tsan_lock_tests() {
  local log=build/host-tsan-ctest.log
  if ! cmake --preset host-tsan >/dev/null || ! cmake --build --preset host-tsan -j "$jobs" --target localization_tests; then
    summary[host-tsan]="build failed"
    failed=1
    return
  fi
  ctest --preset host-tsan -j "$jobs" -R '^(ReadWriteLock|ReadWriteLockGuard|MessageCatalogTest)\.' 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  summary[host-tsan]=$(grep -E 'tests passed|tests failed' "$log" | tail -n1)
  [[ -n ${summary[host-tsan]} ]] || summary[host-tsan]="no ctest summary (exit $rc)"
  (( rc == 0 )) || failed=1
}

run_preset host
run_preset host-asan
run_preset windows scripts/with-display.sh build/windows/wine
run_preset windows-x64 scripts/with-display.sh build/windows-x64/wine64
run_tsan_lock_tests

echo
echo "== summary =="
for preset in host host-asan windows windows-x64 host-tsan; do printf '%-11s %s\n' "$preset" "${summary[$preset]:-not run}"; done
exit $failed
