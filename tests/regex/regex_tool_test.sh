#!/usr/bin/env bash
# pelmo regex compile/search: output and exit codes compared byte for byte.
# Usage: regex_tool_test.sh PATH/TO/pelmo
set -uo pipefail
pelmo=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
checks=0

# check NAME EXIT_CODE EXPECTED_STDOUT STDERR(empty|some) COMMAND...
check() {
  local name=$1 code=$2 want=$3 stderr=$4
  shift 4
  local got rc
  got=$("$@" 2>"$work/stderr"; echo "#$?")
  rc=${got##*#}
  got=${got%#*}
  checks=$((checks + 1))
  if [[ $rc != "$code" || $got != "$want" ]]; then
    echo "FAIL $name: exit $rc (want $code)"
    diff <(printf '%s' "$want") <(printf '%s' "$got") | head -20
    failures=$((failures + 1))
  elif [[ $stderr == empty && -s $work/stderr ]] || [[ $stderr == some && ! -s $work/stderr ]]; then
    echo "FAIL $name: stderr should be $stderr"
    failures=$((failures + 1))
  fi
}

settings='\<LastLanguage\>{.+}\<\/LastLanguage\>'

check compile-lazy 0 'status Ok 0
groups 0
slots 0
0 CallSub 2
1 NextStart 0
2 CallSub 5
3 Literal 97
4 Jump 2
5 Accept 0
' empty "$pelmo" regex compile 'a*?'

check compile-icase 0 'status Ok 0
groups 1
slots 0
0 CallSub 2
1 GiveUp 0
2 PushGroupSpan 0
3 SetGroupStart 0
4 CallSub 7
5 PopGroupSpan 0
6 Backtrack 0
7 Literal 97
8 SetGroupEnd 0
9 Literal 0
10 Accept 0
' empty "$pelmo" regex compile --icase '^{A}$'

check compile-settings-head 0 'status Ok 0
groups 1
slots 1
0 CallSub 2
1 NextStart 0
2 Literal 60
' empty bash -c '"$0" regex compile "$1" | head -n 6' "$pelmo" "$settings"
check compile-settings-length 0 '53
' empty bash -c '"$0" regex compile "$1" | wc -l | tr -d " "' "$pelmo" "$settings"

# A pattern that does not compile: exit 3 in both commands, its status on
# stdout, where compiling stopped on stderr.
check compile-error 3 'status UnclosedParen 3
' some "$pelmo" regex compile '(a'
check compile-empty-loop 3 'status EmptyLoop 9
' some "$pelmo" regex compile '!a*?b'
check compile-too-deep 3 'status NestingTooDeep 11
' some "$pelmo" regex compile '(((((((((a)))))))))'
# A pattern may itself read "--icase".
check compile-pattern-like-flag 0 "status Ok 0
groups 0
slots 0
0 CallSub 2
1 NextStart 0
2 Literal 45
3 Literal 45
4 Literal 105
5 Literal 99
6 Literal 97
7 Literal 115
8 Literal 101
9 Accept 0
" empty "$pelmo" regex compile --icase
check compile-usage 2 '' some "$pelmo" regex compile
check compile-usage-extra 2 '' some "$pelmo" regex compile a b
check usage-unknown 2 '' some "$pelmo" regex frob

check search-settings 0 'match 3 65
group 0 17 50
next 65
' empty "$pelmo" regex search "$settings" --text '<x><LastLanguage>ru</LastLanguage><LastLanguage>de</LastLanguage></x>'
check search-nomatch 1 'nomatch 29
next 29
' empty "$pelmo" regex search "$settings" --text '<LastLanguage></LastLanguage>'
check search-unset-group 0 'match 0 1
group 0 - -
group 1 0 1
next 1
' empty "$pelmo" regex search '{a}|{b}' --text b
check search-icase 0 'match 1 4
group 0 1 4
next 4
' empty "$pelmo" regex search --icase '{B+}' --text 'aBbB'
check search-empty-text 0 'match 0 0
next 0
' empty "$pelmo" regex search '' --text ''
# --plain runs the plain machine: the same results.
check search-plain 0 'match 3 65
group 0 17 50
next 65
' empty "$pelmo" regex search --plain "$settings" --text '<x><LastLanguage>ru</LastLanguage><LastLanguage>de</LastLanguage></x>'
check search-plain-icase 0 'match 1 4
group 0 1 4
next 4
' empty "$pelmo" regex search --plain --icase '{B+}' --text 'aBbB'
check search-plain-pattern 1 'nomatch 1
next 1
' empty "$pelmo" regex search --plain --text --text x
check search-bad-pattern 3 'status UnclosedBracket 4
' some "$pelmo" regex search '[a-]' --text a

# Offsets count UTF-16 code units: an invalid byte is one U+FFFD, the euro
# sign one unit, an emoji two.
printf 'ab\xffc\xe2\x82\xacd\xf0\x9f\x98\x80e' > "$work/text.txt"
check search-file 0 'match 2 9
next 9
' empty "$pelmo" regex search '.c.d..e' --file "$work/text.txt"
# A truncated sequence is one U+FFFD; an overlong form and an encoded
# surrogate are one U+FFFD per byte.
printf '\xe2\x82x\xc0\xafx\xed\xa0\x80x' > "$work/broken.txt"
check search-file-invalid 0 'match 8 9
next 9
' empty "$pelmo" regex search 'x$' --file "$work/broken.txt"
check search-file-missing 2 '' some "$pelmo" regex search a --file "$work/missing.txt"
check search-file-directory 2 '' some "$pelmo" regex search a --file "$work"
check search-usage 2 '' some "$pelmo" regex search a --txt a
check search-usage-short 2 '' some "$pelmo" regex search a --text

echo "$((checks - failures)) passed, $failures failed"
(( failures == 0 ))
