# Sourced by scripts/test.sh: what each preset's ctest run left, and the
# summary at the end. Run from the source tree (reads build/PRESET-ctest.log
# and build/PRESET-ctest.xml, ctest's log and JUnit report).
#   record_run PRESET CTEST_EXIT_CODE   after each run
#   print_summary PRESET...             at the end, presets in that order
# Sets `failed` to 1 after a failing run.

declare -A summary failures skips
failed=${failed:-0}

# A preset's ctest run: its summary line, the skipped cases with their reasons,
# and on failure the failed tests. Under wine a ctest test is a whole test
# program: the summary counts the cases, from the one line each program ends
# with ("[ SUMMARY  ] N cases: P passed, F failed, S skipped[; failed: CASES]",
# tests/main), and every other ctest test as one case. Each program names its
# skipped cases before that line ("[ SKIP     ] Suite.Case: REASON").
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
  # Each skipped case once, in the order the report lists them.
  [[ -s $junit ]] && skips[$preset]=$(grep -o '\[ SKIP     \] .*' "$junit" | sed 's/^\[ SKIP     \] //' | awk '!seen[$0]++')
  if (( rc != 0 )); then
    failed=1
    # ctest's own list of what failed, and the cases the programs named.
    failures[$preset]=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (.*)$/\1/p' "$log" | paste -sd ';' | sed 's/;/; /g')
    [[ -n ${named:-} ]] && failures[$preset]+=" (cases: $named)"
    failures[$preset]="${failures[$preset]:-see the log} (log: $log)"
  fi
}

print_summary() {  # print_summary PRESET...
  local preset
  echo
  echo "== summary =="
  for preset in "$@"; do printf '%-11s %s\n' "$preset" "${summary[$preset]:-not run}"; done
  for preset in "$@"; do
    [[ -n ${skips[$preset]:-} ]] || continue
    echo "skipped in $preset:"
    sed 's/^/  /' <<<"${skips[$preset]}"
  done
  for preset in "$@"; do
    [[ -n ${failures[$preset]:-} ]] && echo "failed in $preset: ${failures[$preset]}"
  done
  return 0
}
