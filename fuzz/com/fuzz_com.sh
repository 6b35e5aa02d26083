#!/usr/bin/env bash
# The COM surface fuzzer for a given time (scripts/fuzz.sh com SECONDS [--arch x86|x64] [--seed N] [--faults]).
# Builds the preset's DLL and fuzzer, then runs the fuzzer on a virtual display
# until the time is up; after a failing sequence it goes on with the next
# seeds; each failing sequence is shortened beside it (com-SEED.min.seq). At the
# end: sequences, steps and distinct call kinds of the whole run, and the
# sequence files of its failures. --faults: a failing system call of the
# module before some steps (com_fuzz run --faults).
set -uo pipefail
cd "$(dirname "$(realpath "$0")")/../.."
usage="usage: scripts/fuzz.sh com SECONDS [--arch x86|x64] [--seed N] [--faults]"
seconds=${1:-}
[[ $seconds =~ ^[1-9][0-9]*$ ]] || { echo "$usage" >&2; exit 2; }
shift
arch=x86 seed=$(( $(date +%s) % 1000000 * 1000 )) faults=()
while (( $# )); do
  case $1 in
    --arch) [[ ${2:-} == x86 || ${2:-} == x64 ]] || { echo "$usage" >&2; exit 2; }; arch=$2; shift 2 ;;
    --seed) [[ ${2:-} =~ ^[0-9]+$ ]] || { echo "$usage" >&2; exit 2; }; seed=$2; shift 2 ;;
    --faults) faults=(--faults); shift ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
# A prefix of its own: scripts/with-display.sh ends its prefix's wine server
# after each process, which would end a ctest run's fuzzer in a shared one.
if [[ $arch == x86 ]]; then preset=windows prefix=build/windows/wine-comfuzz-run
else preset=windows-x64 prefix=build/windows-x64/wine64-comfuzz-run; fi
scripts/install-deps.sh tests >/dev/null || exit 1
cmake --preset "$preset" >/dev/null || exit 1
cmake --build --preset "$preset" -j 4 --target com_fuzz PelmoHelper >/dev/null || exit 1
out=build/com-fuzz-$arch
mkdir -p "$out"
out=$(realpath "$out")
bin=$(realpath "build/$preset/bin")
echo "com fuzz ($arch${faults:+, faults}) for $seconds s from seed $seed; failures go to $out"
deadline=$(( $(date +%s) + seconds ))
sequences=0 steps=0 runs=0
failures=()
: >"$out/kinds.txt"
shrink() {  # shrink SEED: the failing sequence shortened beside it (com-SEED.min.seq), at most 15 minutes
  local loader
  loader=$(. scripts/wine-loader.sh && wine_loader "$arch")
  scripts/with-display.sh "$prefix" timeout 900 bash -c 'cd "$1" && "$2" com_fuzz.exe shrink "$3" --out "$4"' \
    shrink "$bin" "$loader" "Z:$out/com-$1.seq" "Z:$out" 2>/dev/null | grep '^com_fuzz:'
}
run_one() {  # run_one SEED SECONDS: one fuzzer process; sets last_seed
  local log=$out/run-$1.log
  scripts/with-display.sh "$prefix" bash fuzz/com/run_com_fuzz.sh "$bin" "$prefix" "$log" \
    run --seed "$1" --seconds "$2" --sequences 200 --out "Z:$out" --kinds "${faults[@]}" >/dev/null
  local rc=$?
  local verdict
  verdict=$(grep '^com_fuzz:' "$log" | tail -n1)
  echo "$verdict"
  if [[ $verdict =~ ok:\ ([0-9]+)\ sequences,\ ([0-9]+)\ steps.*seeds\ [0-9]+\.\.([0-9]+) ]]; then
    sequences=$(( sequences + BASH_REMATCH[1] )) steps=$(( steps + BASH_REMATCH[2] )) last_seed=${BASH_REMATCH[3]}
  elif [[ $verdict =~ seed\ ([0-9]+),\ after\ ([0-9]+)\ sequences,\ ([0-9]+)\ steps ]]; then
    sequences=$(( sequences + BASH_REMATCH[2] + 1 )) steps=$(( steps + BASH_REMATCH[3] )) last_seed=${BASH_REMATCH[1]}
    shrink "${BASH_REMATCH[1]}"
    failures+=("$out/com-${BASH_REMATCH[1]}.seq: $verdict")
  elif [[ $verdict =~ seed\ ([0-9]+) ]]; then
    last_seed=${BASH_REMATCH[1]}
    shrink "${BASH_REMATCH[1]}"
    failures+=("$out/com-${BASH_REMATCH[1]}.seq: $verdict")
  else
    last_seed=$1
    failures+=("(no verdict, exit $rc, log $log)")
  fi
  grep '^  ' "$log" >>"$out/kinds.txt"
  runs=$(( runs + 1 ))
}
# One fuzzer process per span of at most ten minutes and 200 sequences, so one
# failure (which ends its process) costs little.
while (( $(date +%s) < deadline )); do
  left=$(( deadline - $(date +%s) ))
  span=$(( left < 600 ? left : 600 ))
  (( span > 0 )) || break
  run_one "$seed" "$span"
  seed=$(( last_seed + 1 ))
done
kinds=$(sort -u "$out/kinds.txt" | wc -l)
echo "com fuzz ($arch${faults:+, faults}): $runs runs, $sequences sequences, $steps steps, $kinds distinct call kinds, ${#failures[@]} failures"
for failure in "${failures[@]}"; do echo "  $failure"; done
(( ${#failures[@]} == 0 ))
