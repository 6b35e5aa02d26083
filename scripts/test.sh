#!/usr/bin/env bash
# All the tests: installs what is missing, builds the host, host-asan, windows
# and windows-x64 presets, runs ctest for each (host-asan: the whole native suite
# under Address, UndefinedBehavior and Leak sanitizers, the fuzz corpora
# included; the Windows programs under wine on a virtual display, the 64-bit
# ones in a 64-bit prefix), the lock tests under
# ThreadSanitizer, prints ctest's summaries and exits non-zero on any failure.
set -uo pipefail
usage="usage: scripts/test.sh [-j N]
Installs what is missing, builds every preset (the build's lines go to
build/PRESET-build.log) and runs all the tests; at the end one summary line per
preset (the Windows ones count test cases), the skipped cases with their
reasons, and after a failure the failed tests and the log that holds their
output.
  -j N      build and test with N jobs (default: \$JOBS, else every core)"
jobs=${JOBS:-$(nproc)}
while [[ $# -gt 0 ]]; do
  case $1 in
    -h|--help) echo "$usage"; exit 0 ;;
    -j) [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || { echo "-j needs a number of jobs" >&2; exit 2; }; jobs=$2; shift 2 ;;
    -j*) [[ ${1#-j} =~ ^[1-9][0-9]*$ ]] || { echo "-j needs a number of jobs" >&2; exit 2; }; jobs=${1#-j}; shift ;;
    *) echo "unknown argument $1" >&2; echo "$usage" >&2; exit 2 ;;
  esac
done
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "JOBS must be a number of jobs" >&2; exit 2; }
cd "$(dirname "$(realpath "$0")")/.."
scripts/install-deps.sh tests || exit 1

. scripts/test-summary.sh
presets=(host host-asan windows windows-x64 host-tsan)

# A preset's configure and build, their lines in build/PRESET-build.log: one
# line here, and the log's end when the build fails.
build_preset() {  # build_preset PRESET [cmake --build arguments...]
  local preset=$1 log=build/$1-build.log
  shift
  mkdir -p build
  echo "== $preset: building (log: $log)"
  if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j "$jobs" "$@"; } >"$log" 2>&1; then
    tail -n 40 "$log"
    summary[$preset]="build failed (log: $log)"
    failures[$preset]="the build (log: $log)"
    failed=1
    return 1
  fi
}

run_preset() {  # run_preset NAME [wrapper...]
  local preset=$1
  shift
  local log=build/$preset-ctest.log
  build_preset "$preset" || return
  local junit=$PWD/build/$preset-ctest.xml
  rm -f "$junit"
  # The report keeps each program's whole output: the case counts are at its end.
  "$@" ctest --preset "$preset" -j "$jobs" --output-junit "$junit" --test-output-size-passed 4000000 \
    2>&1 | tee "$log"
  record_run "$preset" "${PIPESTATUS[0]}"
}

# The catalogue's lock tests again under ThreadSanitizer (only what they need is built).
run_tsan_lock_tests() {
  local log=build/host-tsan-ctest.log
  build_preset host-tsan --target localization_tests || return
  local junit=$PWD/build/host-tsan-ctest.xml
  rm -f "$junit"
  ctest --preset host-tsan -j "$jobs" -R '^(ReadWriteLock|ReadWriteLockGuard|MessageCatalogTest)\.' \
    --output-junit "$junit" 2>&1 | tee "$log"
  record_run host-tsan "${PIPESTATUS[0]}"
}

run_preset host
run_preset host-asan
run_preset windows scripts/with-display.sh build/windows/wine
run_preset windows-x64 scripts/with-display.sh build/windows-x64/wine64
run_tsan_lock_tests

print_summary "${presets[@]}"
exit $failed
