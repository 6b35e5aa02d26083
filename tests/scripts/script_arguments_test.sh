#!/usr/bin/env bash
# The quick-start scripts' arguments: help, and every wrong argument refused
# with exit 2 before anything is installed or built.
# Usage: script_arguments_test.sh
. "$(dirname "$0")/../support/check.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$work" || exit 1
mkdir shots
# Nothing may wait for input.
exec </dev/null

demo=$root/scripts/demo.sh
expect demo-help 0 '~usage: scripts/demo.sh *--out FILE.png*relative to the current*' '' -- "$demo" --help
expect demo-help-short 0 '~usage: scripts/demo.sh *' '' -- "$demo" -h
expect demo-lang-missing 2 '' $'demo: --lang needs a value (see --help)\n' -- "$demo" --lang
expect demo-lang-option 2 '' $'demo: --lang needs a value (see --help)\n' -- "$demo" --lang --host explorer
expect demo-lang-bad 2 '' $'demo: --lang takes a language code such as ru (see --help)\n' -- "$demo" --lang 'r u'
expect demo-host-missing 2 '' $'demo: --host needs a value (see --help)\n' -- "$demo" --host
expect demo-host-bad 2 '' $'demo: --host is browser or explorer (see --help)\n' -- "$demo" --host edge
expect demo-out-missing 2 '' $'demo: --out needs a value (see --help)\n' -- "$demo" --lang ru --out
expect demo-out-directory 2 '' $'demo: --out names a directory: give a file name (see --help)\n' -- "$demo" --out shots
expect demo-out-slash 2 '' $'demo: --out names a directory: give a file name (see --help)\n' -- "$demo" --out new/
expect demo-arch-bad 2 '' $'demo: --arch is x86 or x64 (see --help)\n' -- "$demo" --arch arm
expect demo-unknown 2 '' $'demo: unknown argument --frob (see --help)\n' -- "$demo" --frob
expect demo-jobs-missing 2 '' $'demo: -j needs a number of jobs (see --help)\n' -- "$demo" -j
expect demo-jobs-bad 2 '' $'demo: -j needs a number of jobs (see --help)\n' -- "$demo" -j0
expect demo-jobs-env 2 '' $'demo: JOBS must be a number of jobs (see --help)\n' -- env JOBS=many "$demo"

# A second demo run waits for the one under way (here: one that holds the
# lock longer than this run may wait), before it installs or builds anything.
mkdir -p "$root/build"
flock "$root/build/demo.lock" -c "touch '$work/held'; sleep 5" &
holder=$!
for _ in $(seq 100); do [[ -f $work/held ]] && break; sleep 0.05; done
expect demo-second-run 1 '' $'demo: another demo run is under way; waiting for it to finish (at most 1 s)\ndemo: the other demo run did not finish within 1 s\n' \
  -- env PELMO_DEMO_WAIT=1 "$demo" --lang ru
expect demo-wait-bad 2 '' $'demo: PELMO_DEMO_WAIT must be a number of seconds (see --help)\n' \
  -- env PELMO_DEMO_WAIT=soon "$demo" --lang ru
wait "$holder"

bench=$root/scripts/bench.sh
bench_usage='usage: scripts/bench.sh [--windows] [--rounds N] [--update-readme [--no-run]] [BUILD_DIR]'
expect bench-rounds-missing 2 '' $'bench: --rounds needs a number of rounds (1 or more)\n'"$bench_usage"$'\n' -- "$bench" --rounds
expect bench-rounds-option 2 '' $'bench: --rounds needs a number of rounds (1 or more)\n'"$bench_usage"$'\n' -- "$bench" --rounds --no-run
expect bench-rounds-zero 2 '' $'bench: --rounds needs a number of rounds (1 or more)\n'"$bench_usage"$'\n' -- "$bench" --rounds 0
expect bench-unknown 2 '' $'bench: unknown option --frob\n'"$bench_usage"$'\n' -- "$bench" --frob
expect bench-help 0 "$bench_usage"$'\n' '' -- "$bench" --help
# The Windows benchmarks and the size table: help on stdout, and no run on a word they do not take.
for tool in bench-cold-start bench-windows; do
  usage="usage: scripts/$tool.sh [ROUNDS] [--update-readme]   (default 21 rounds)"
  expect "$tool-help" 0 "$usage"$'\n' '' -- "$root/scripts/$tool.sh" --help
  expect "$tool-rounds-zero" 2 '' "ROUNDS is a number of rounds (1 or more), not '0'"$'\n'"$usage"$'\n' -- "$root/scripts/$tool.sh" 0
  expect "$tool-unknown" 2 '' "unknown argument '--frob'"$'\n'"$usage"$'\n' -- "$root/scripts/$tool.sh" 5 --frob
done
size=$root/scripts/dll-size.sh
expect dll-size-help 0 '~usage: scripts/dll-size.sh BUILD_DIR [[]COUNT[]]*' '' -- "$size" --help
expect dll-size-nothing 2 '' '~usage: scripts/dll-size.sh *' -- "$size"
expect dll-size-count 2 '' $'~COUNT is a number (1 or more), not \'x\'\nusage: *' -- "$size" build/windows x

extra=$root/scripts/bench-extra.sh
expect bench-extra-help 0 '~usage: scripts/bench-extra.sh \[--update-readme\]*build/bench-results-extra/extra.md*' '' -- "$extra" --help
expect bench-extra-unknown 2 '' '~bench-extra: unknown option --frob'$'\n''usage: scripts/bench-extra.sh *' -- "$extra" --frob
expect bench-extra-three-folders 2 '' '~bench-extra: at most two build folders'$'\n''usage: *' -- "$extra" a b c

fuzz=$root/scripts/fuzz.sh
for flag in --help -h; do
  expect "fuzz-help$flag" 0 '~usage: scripts/fuzz.sh regex|regex_differential|*scripts/fuzz.sh com SECONDS*' '' -- "$fuzz" "$flag"
done
expect fuzz-nothing 2 '' '~usage: scripts/fuzz.sh *' -- "$fuzz"
expect fuzz-no-time 2 '' '~usage: scripts/fuzz.sh *' -- "$fuzz" regex

tests=$root/scripts/test.sh
expect test-help 0 '~usage: scripts/test.sh \[-j N\]*' '' -- "$tests" --help
expect test-jobs-missing 2 '' $'-j needs a number of jobs\n' -- "$tests" -j
expect test-jobs-bad 2 '' $'-j needs a number of jobs\n' -- "$tests" -j0
expect test-jobs-env 2 '' $'JOBS must be a number of jobs\n' -- env JOBS=many "$tests"
expect test-unknown 2 '' '~unknown argument --frob*usage: scripts/test.sh*' -- "$tests" --frob

package=$root/scripts/package.sh
expect package-help 0 '~usage: scripts/package.sh \[--arch x86|x64\]*--sign-pfx*PELMO_SIGN_PASSWORD*' '' -- "$package" --help
expect package-help-short 0 '~usage: scripts/package.sh *' '' -- "$package" -h
expect package-arch-missing 2 '' $'package.sh: --arch needs a value (see --help)\n' -- "$package" --arch
expect package-arch-option 2 '' $'package.sh: --arch needs a value (see --help)\n' -- "$package" --arch --no-build
expect package-arch-bad 2 '' $'package.sh: --arch is x86 or x64 (see --help)\n' -- "$package" --arch arm
expect package-version-bad 2 '' $'package.sh: --version is A.B.C.D (see --help)\n' -- "$package" --arch x64 --version 1.2
expect package-out-two-archs 2 '' $'package.sh: --version, --dll, --dll32 and --out need one --arch (see --help)\n' -- \
  "$package" --out x.msi
expect package-timestamp-alone 2 '' $'package.sh: --timestamp needs --sign-pfx (see --help)\n' -- \
  "$package" --timestamp http://timestamp.invalid
expect package-sign-missing 2 '' $'package.sh: --sign-pfx needs a value (see --help)\n' -- "$package" --sign-pfx
expect package-unknown 2 '' $'package.sh: unknown option --frob (see --help)\n' -- "$package" --frob
expect package-jobs-missing 2 '' $'package.sh: -j needs a number of jobs (see --help)\n' -- "$package" -j
expect package-jobs-bad 2 '' $'package.sh: -j needs a number of jobs (see --help)\n' -- "$package" -j0
expect package-jobs-env 2 '' $'package.sh: JOBS must be a number of jobs (see --help)\n' -- env JOBS=many "$package" --no-build

sign=$root/scripts/sign.sh
expect sign-help 0 '~usage: scripts/sign.sh --pfx FILE.pfx \[--timestamp URL\] FILE...*PELMO_SIGN_PASSWORD*' '' -- "$sign" --help
expect sign-nothing 2 '' '~usage: scripts/sign.sh *' -- "$sign"
expect sign-pfx-missing 2 '' $'sign.sh: --pfx needs a value (see --help)\n' -- "$sign" --pfx
expect sign-unknown 2 '' $'sign.sh: unknown option --frob (see --help)\n' -- "$sign" --frob
# A file that is no .pfx is refused with what it is, before anything is
# built (the .pfx kinds and passwords are rows of the package test).
expect sign-not-pfx 1 '' "sign.sh: $sign is not a PKCS#12 (.pfx) file"$'\n' -- env -u PELMO_SIGN_PASSWORD "$sign" --pfx "$sign" x.dll
expect package-sign-not-pfx 1 '' "sign.sh: $sign is not a PKCS#12 (.pfx) file"$'\n' -- \
  env -u PELMO_SIGN_PASSWORD "$package" --sign-pfx "$sign"

finish
