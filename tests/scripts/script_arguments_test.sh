#!/usr/bin/env bash
# The quick-start scripts' arguments: help, and every wrong argument refused
# with exit 2 before anything is installed or built.
# Usage: script_arguments_test.sh
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir shots
failures=0
rows=0

# row NAME EXIT STDOUT_GLOB STDERR_GLOB -- COMMAND...
row() {
  local name=$1 code=$2 want_out=$3 want_err=$4
  shift 5
  local out err rc
  out=$("$@" 2>"$work/stderr" </dev/null; echo "#$?")
  rc=${out##*#}
  out=${out%#*}
  err=$(<"$work/stderr")
  rows=$((rows + 1))
  # shellcheck disable=SC2053
  if [[ $rc != "$code" || $out != $want_out || $err != $want_err ]]; then
    echo "FAIL $name: exit $rc (want $code)"
    printf -- '--- stdout\n%s\n--- stderr\n%s\n' "$out" "$err" | head -12
    failures=$((failures + 1))
  fi
}

demo=$root/scripts/demo.sh
row demo-help 0 'usage: scripts/demo.sh *--out FILE.png*relative to the current*' '' -- "$demo" --help
row demo-help-short 0 'usage: scripts/demo.sh *' '' -- "$demo" -h
row demo-lang-missing 2 '' 'demo: --lang needs a value (see --help)' -- "$demo" --lang
row demo-lang-option 2 '' 'demo: --lang needs a value (see --help)' -- "$demo" --lang --host explorer
row demo-lang-bad 2 '' 'demo: --lang takes a language code such as ru (see --help)' -- "$demo" --lang 'r u'
row demo-host-missing 2 '' 'demo: --host needs a value (see --help)' -- "$demo" --host
row demo-host-bad 2 '' 'demo: --host is browser or explorer (see --help)' -- "$demo" --host edge
row demo-out-missing 2 '' 'demo: --out needs a value (see --help)' -- "$demo" --lang ru --out
row demo-out-directory 2 '' 'demo: --out names a directory: give a file name (see --help)' -- "$demo" --out shots
row demo-out-slash 2 '' 'demo: --out names a directory: give a file name (see --help)' -- "$demo" --out new/
row demo-arch-bad 2 '' 'demo: --arch is x86 or x64 (see --help)' -- "$demo" --arch arm
row demo-unknown 2 '' 'demo: unknown argument --frob (see --help)' -- "$demo" --frob

tests=$root/scripts/test.sh
row test-help 0 'usage: scripts/test.sh \[-j N\]*' '' -- "$tests" --help
row test-jobs-missing 2 '' '-j needs a number of jobs' -- "$tests" -j
row test-jobs-bad 2 '' '-j needs a number of jobs' -- "$tests" -j0
row test-jobs-env 2 '' 'JOBS must be a number of jobs' -- env JOBS=many "$tests"
row test-unknown 2 '' 'unknown argument --frob*usage: scripts/test.sh*' -- "$tests" --frob

echo "$((rows - failures)) of $rows rows passed"
(( failures == 0 ))
