#!/usr/bin/env bash
# Runs the COM surface fuzzer under wine in its own prefix (it registers the
# module there, so it never disturbs the build tree's other tests) with wine's
# heap checking, and judges the run by the program's verdict line: a crash of
# wine after the verdict cannot turn a pass into a failure. Any heap fault
# wine reports fails the run too.
# Usage: run_com_fuzz.sh BIN_DIR PREFIX LOG com_fuzz-arguments...
set -uo pipefail
bin=$(realpath "$1") prefix=$(realpath -m "$2") log=$3
shift 3
here=$(dirname "$(realpath "$0")")
scripts=$here/../../scripts
"$scripts/wine-prefix.sh" "$prefix" || exit 2
. "$scripts/wine-env.sh" "$prefix"
export WINEDEBUG=warn+heap
mkdir -p "$(dirname "$log")"
(cd "$bin" && "$(wine_loader "$(program_machine com_fuzz.exe)")" com_fuzz.exe "$@") >"$log" 2>&1
rc=$?
grep '^com_fuzz:' "$log"
if grep -E ':(err|warn):heap' "$log" >/dev/null; then
  echo "com_fuzz: wine reported heap faults (log: $log):"
  grep -E ':(err|warn):heap' "$log" | head -n 20
  exit 1
fi
if grep -q '^com_fuzz: ok:' "$log"; then exit 0; fi
if ! grep -q '^com_fuzz:' "$log"; then
  echo "com_fuzz: no verdict (exit $rc; log: $log); its last lines:"
  tail -n 20 "$log"
fi
exit 1
