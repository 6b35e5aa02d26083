# The test scripts' one check harness; source it, then check and end with
# `finish`:
#   . "$(dirname "$0")/../support/check.sh"
#   expect NAME EXIT STDOUT STDERR -- COMMAND...
#   check DESCRIPTION COMMAND...
#   fail WHAT
#   finish
# It makes a scratch folder $work, removed at exit (a script that needs its
# own exit trap calls remove_work there).
set -uo pipefail
work=$(mktemp -d)
remove_work() { chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"; }
trap remove_work EXIT
failures=0
checks=0

# A failed check: one FAIL line that says what.
fail() {  # fail WHAT...
  echo "FAIL $*"
  checks=$((checks + 1))
  failures=$((failures + 1))
}

# Runs COMMAND and keeps what it did: $out and $err exactly (trailing newlines
# too), $rc its exit code. Standard input stays the caller's.
run() {  # run COMMAND...
  out=$("$@" 2>"$work/.stderr"; echo "#$?")
  rc=${out##*#}
  out=${out%#*}
  err=$(cat "$work/.stderr"; echo "#")
  err=${err%#}
}

# True when TEXT is WANT: exact, or with a leading ~ the glob pattern after it.
matches() {  # matches WANT TEXT
  if [[ $1 == '~'* ]]; then
    # shellcheck disable=SC2053
    [[ $2 == ${1#'~'} ]]
  else
    [[ $2 == "$1" ]]
  fi
}

# One invocation against its exit code, standard output and standard error
# (each exact, or ~GLOB: `~*` takes anything, `~?*` anything but nothing).
expect() {  # expect NAME EXIT STDOUT STDERR -- COMMAND...
  local name=$1 code=$2 want_out=$3 want_err=$4
  shift 5
  run "$@"
  checks=$((checks + 1))
  local bad=""
  [[ $rc == "$code" ]] || bad+=" exit $rc (want $code)"
  matches "$want_out" "$out" || bad+=" stdout"
  matches "$want_err" "$err" || bad+=" stderr"
  if [[ -n $bad ]]; then
    echo "FAIL $name:$bad"
    if [[ $want_out != '~'* && $out != "$want_out" ]]; then
      diff <(printf '%s' "$want_out") <(printf '%s' "$out") | head -20
    else
      printf -- '--- stdout\n%s\n' "$out" | head -20
    fi
    printf -- '--- stderr\n%s\n' "$err" | head -8
    failures=$((failures + 1))
  fi
}

# A check that COMMAND succeeds, told as one ok or FAILED line.
check() {  # check DESCRIPTION COMMAND...
  checks=$((checks + 1))
  if "${@:2}"; then
    echo "ok:     $1"
  else
    echo "FAILED: $1"
    failures=$((failures + 1))
  fi
}

# The closing line, and the script's verdict as its status.
finish() {
  echo "$((checks - failures)) of $checks checks passed"
  (( failures == 0 ))
}
