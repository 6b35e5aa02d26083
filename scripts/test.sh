#!/usr/bin/env bash
# All the tests: installs what is missing, builds the host, host-asan, windows
# and windows-x64 presets, runs ctest for each (host-asan: the whole native suite
# under Address, UndefinedBehavior and Leak sanitizers, the fuzz corpora
# included; the Windows programs under wine on a virtual display, the 64-bit
# ones in a 64-bit prefix), the lock tests under
# ThreadSanitizer, prints ctest's summaries and exits non-zero on any failure.
set -uo pipefail
usage="usage: scripts/test.sh [-j N]
Installs what is missing, builds every preset and runs all the tests; at the
end one summary line per preset (the Windows ones count test cases), and after
a failure the failed tests and the log that holds their output.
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

declare -A summary failures
failed=0

# A preset's ctest run, from its log and JUnit report (build/PRESET-ctest.log
# and .xml): its summary line, and on failure the failed tests. Under wine a
# ctest test is a whole test program: the summary counts the cases, from the
# one line each program ends with ("[ SUMMARY  ] N cases: P passed, F failed,
# S skipped[; failed: CASES]", tests/main), and every other ctest test as one case.
record_run() {  # record_run PRESET CTEST_EXIT_CODE
  local preset=$1 rc=$2
  local log=build/$preset-ctest.log junit=$PWD/build/$preset-ctest.xml
  local tests failed_tests cases=0 passed=0 bad=0 skipped=0 programs=0 failing_programs=0 line named=""
  summary[$preset]=$(grep -E 'tests passed|tests failed' "$log" | tail -n1)
  if [[ $preset == windows* && -s $junit && ${summary[$preset]} =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
    failed_tests=${BASH_REMATCH[1]} tests=${BASH_REMATCH[2]}
    while IFS= read -r line; do
      [[ $line =~ ([0-9]+)\ cases:\ ([0-9]+)\ passed,\ ([0-9]+)\ failed,\ ([0-9]+)\ skipped(\;\ failed:\ (.*))? ]] || continue
      programs=$((programs + 1)) cases=$((cases + BASH_REMATCH[1])) passed=$((passed + BASH_REMATCH[2]))
      bad=$((bad + BASH_REMATCH[3])) skipped=$((skipped + BASH_REMATCH[4]))
      (( BASH_REMATCH[3] > 0 )) && failing_programs=$((failing_programs + 1))
      [[ -n ${BASH_REMATCH[6]} ]] && named+="${named:+, }${BASH_REMATCH[6]}"
    done < <(grep -o '\[ SUMMARY  \] .*' "$junit")
    # The other ctest tests (scripts, and a program that ended before its line).
    local others=$((tests - programs)) others_failed=$((failed_tests - failing_programs))
    (( others_failed < 0 )) && others_failed=0
    summary[$preset]="$((cases + others)) test cases: $((passed + others - others_failed)) passed, $((bad + others_failed)) failed, $skipped skipped ($tests ctest tests)"
  fi
  [[ -n ${summary[$preset]} ]] || summary[$preset]="no ctest summary (exit $rc)"
  if (( rc != 0 )); then
    failed=1
    # ctest's own list of what failed, and the cases the programs named.
    failures[$preset]=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (.*)$/\1/p' "$log" | paste -sd ';' | sed 's/;/; /g')
    [[ -n ${named:-} ]] && failures[$preset]+=" (cases: $named)"
    failures[$preset]="${failures[$preset]:-see the log} (log: $log)"
  fi
}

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
  if ! cmake --preset host-tsan >/dev/null || ! cmake --build --preset host-tsan -j "$jobs" --target localization_tests; then
    summary[host-tsan]="build failed"
    failed=1
    return
  fi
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

echo
echo "== summary =="
for preset in host host-asan windows windows-x64 host-tsan; do printf '%-11s %s\n' "$preset" "${summary[$preset]:-not run}"; done
for preset in "${!failures[@]}"; do echo "failed in $preset: ${failures[$preset]}"; done
exit $failed
