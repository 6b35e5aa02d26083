#!/usr/bin/env bash
# The test command's summary (scripts/test-summary.sh) from small ctest logs
# and reports: case counts, the skipped cases with their reasons, and the
# "failed in" lines in the order of the presets given, whatever order the
# runs ended in.
# Usage: test_summary_test.sh
. "$(dirname "$0")/../support/check.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$work" || exit 1
mkdir build

# host: a native run, one failed test.
cat > build/host-ctest.log <<'EOF'
50% tests passed, 1 tests failed out of 2
The following tests FAILED:
	  2 - Regex.Bad (Failed)
EOF
# windows: two programs (one with a failed and a skipped case, one skipping
# the same case again and another one) and a script test.
cat > build/windows-ctest.log <<'EOF'
67% tests passed, 1 tests failed out of 3
The following tests FAILED:
	  1 - windows_tests (Failed)
EOF
cat > build/windows-ctest.xml <<'EOF'
<testsuite><testcase name="windows_tests"><system-out>[ SKIP     ] Soak.Long: set PELMO_SOAK to run
[ SUMMARY  ] 5 cases: 3 passed, 1 failed, 1 skipped; failed: Module.Loads
</system-out></testcase><testcase name="ui4"><system-out>[ SKIP     ] Soak.Long: set PELMO_SOAK to run
[ SKIP     ] Child.Runs: no reason given
[ SUMMARY  ] 2 cases: 0 passed, 0 failed, 2 skipped
</system-out></testcase></testsuite>
EOF
# windows-x64: all passed.
cat > build/windows-x64-ctest.log <<'EOF'
100% tests passed, 0 tests failed out of 1
EOF
printf '<testsuite><testcase name="t"><system-out>[ SUMMARY  ] 4 cases: 4 passed, 0 failed, 0 skipped\n</system-out></testcase></testsuite>\n' \
  > build/windows-x64-ctest.xml

summary='. "$1/scripts/test-summary.sh"
  record_run windows 8; record_run windows-x64 0; record_run host 8
  print_summary host windows windows-x64 host-tsan; echo "failed=$failed"'
expect summary 0 $'
== summary ==
host        50% tests passed, 1 tests failed out of 2
windows     8 test cases: 4 passed, 1 failed, 3 skipped (3 ctest tests)
windows-x64 4 test cases: 4 passed, 0 failed, 0 skipped (1 ctest tests)
host-tsan   not run
skipped in windows:
  Soak.Long: set PELMO_SOAK to run
  Child.Runs: no reason given
failed in host: Regex.Bad (log: build/host-ctest.log)
failed in windows: windows_tests (cases: Module.Loads) (log: build/windows-ctest.log)
failed=1
' '' -- bash -c "$summary" summary "$root"

finish
