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

finish
