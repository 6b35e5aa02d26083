#!/usr/bin/env bash
# Runs one fuzz target for a given time: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
# TARGET is regex, regex_differential, registry_script, message_table or settings_file. New inputs
# go to build/fuzz/corpus/TARGET (the seeds in fuzz/corpus/TARGET are read, not
# written); a crashing input is saved as build/fuzz/crash-TARGET-*: copy it into
# fuzz/corpus/TARGET once fixed, so the corpus replay keeps checking it.
#
# scripts/fuzz.sh com SECONDS [--arch x86|x64] [--seed N] [--faults]: the COM
# surface fuzzer against the shipped DLL under wine (windows or windows-x64
# preset) on a virtual display; --faults fails one system call of the module
# at a random call of some random steps. A failing sequence is written to build/com-fuzz-ARCH/
# com-SEED.seq (replay: com_fuzz replay FILE): copy it into fuzz/com/corpus
# once fixed. The run goes on with the next seeds until the time is up.
set -euo pipefail
cd "$(dirname "$(realpath "$0")")/.."
usage="usage: scripts/fuzz.sh regex|regex_differential|registry_script|message_table|settings_file SECONDS [libFuzzer options]
       scripts/fuzz.sh com SECONDS [--arch x86|x64] [--seed N] [--faults]
Runs one fuzz target for SECONDS. New inputs go to build/fuzz/corpus/TARGET, a
crashing input to build/fuzz/crash-TARGET-* (once fixed, copy it into
fuzz/corpus/TARGET so the corpus replay keeps checking it). com: the COM
surface fuzzer against the shipped DLL under wine on a virtual display
(--faults: one failing system call of the module in some steps); a
failing sequence goes to build/com-fuzz-ARCH/com-SEED.seq (replay: com_fuzz
replay FILE; once fixed, copy it into fuzz/com/corpus)."
case ${1:-} in -h|--help) echo "$usage"; exit 0 ;; esac
if (( $# < 2 )); then
  echo "$usage" >&2
  exit 2
fi
target=$1 seconds=$2
shift 2
if [[ $target == com ]]; then
  exec bash fuzz/com/fuzz_com.sh "$seconds" "$@"
fi
[[ -d fuzz/corpus/$target ]] || { echo "no such target: $target" >&2; exit 2; }
scripts/install-deps.sh fuzz
build=${PELMO_FUZZ_BUILD:-build/fuzz}
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j2 --target "${target}_fuzz"
work=$build/corpus/$target
mkdir -p "$work"
# -timeout: an input that runs for more than 10 s is a finding (a hang);
# -rss_limit_mb: so is one that needs more than 2 GiB.
exec "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$build/crash-$target-" "$@" "$work" "fuzz/corpus/$target"
