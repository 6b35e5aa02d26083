#!/usr/bin/env bash
# pelmo regex compile/search: output and exit codes compared byte for byte.
# Usage: regex_tool_test.sh PATH/TO/pelmo
. "$(dirname "$0")/../support/check.sh"
pelmo=$1

# expect NAME EXIT_CODE EXPECTED_STDOUT STDERR -- COMMAND... (tests/support/check.sh):
# stderr '' is none, '~?*' some.
settings='\<LastLanguage\>{.+}\<\/LastLanguage\>'

expect compile-lazy 0 'status Ok 0
groups 0
slots 0
0 CallSub 2
1 NextStart 0
2 CallSub 5
3 Literal 97
4 Jump 2
5 Accept 0
' '' -- "$pelmo" regex compile 'a*?'

expect compile-icase 0 'status Ok 0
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
' '' -- "$pelmo" regex compile --icase '^{A}$'

expect compile-settings-head 0 'status Ok 0
groups 1
slots 1
0 CallSub 2
1 NextStart 0
2 Literal 60
' '' -- bash -c '"$0" regex compile "$1" | head -n 6' "$pelmo" "$settings"
expect compile-settings-length 0 '53
' '' -- bash -c '"$0" regex compile "$1" | wc -l | tr -d " "' "$pelmo" "$settings"

# A pattern that does not compile: exit 3 in both commands, its status on
# stdout, where compiling stopped on stderr.
expect compile-error 3 'status UnclosedParen 3
' '~?*' -- "$pelmo" regex compile '(a'
expect compile-empty-loop 3 'status EmptyLoop 9
' '~?*' -- "$pelmo" regex compile '!a*?b'
expect compile-too-deep 3 'status NestingTooDeep 11
' '~?*' -- "$pelmo" regex compile '(((((((((a)))))))))'
# A pattern may itself read "--icase".
expect compile-pattern-like-flag 0 "status Ok 0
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
" '' -- "$pelmo" regex compile --icase
expect compile-usage 2 '' '~?*' -- "$pelmo" regex compile
expect compile-usage-extra 2 '' '~?*' -- "$pelmo" regex compile a b
expect usage-unknown 2 '' '~?*' -- "$pelmo" regex frob

expect search-settings 0 'match 3 65
group 0 17 50
next 65
' '' -- "$pelmo" regex search "$settings" --text '<x><LastLanguage>ru</LastLanguage><LastLanguage>de</LastLanguage></x>'
expect search-nomatch 1 'nomatch 29
next 29
' '' -- "$pelmo" regex search "$settings" --text '<LastLanguage></LastLanguage>'
expect search-unset-group 0 'match 0 1
group 0 - -
group 1 0 1
next 1
' '' -- "$pelmo" regex search '{a}|{b}' --text b
expect search-icase 0 'match 1 4
group 0 1 4
next 4
' '' -- "$pelmo" regex search --icase '{B+}' --text 'aBbB'
expect search-empty-text 0 'match 0 0
next 0
' '' -- "$pelmo" regex search '' --text ''
# --plain runs the plain machine: the same results.
expect search-plain 0 'match 3 65
group 0 17 50
next 65
' '' -- "$pelmo" regex search --plain "$settings" --text '<x><LastLanguage>ru</LastLanguage><LastLanguage>de</LastLanguage></x>'
expect search-plain-icase 0 'match 1 4
group 0 1 4
next 4
' '' -- "$pelmo" regex search --plain --icase '{B+}' --text 'aBbB'
expect search-plain-pattern 1 'nomatch 1
next 1
' '' -- "$pelmo" regex search --plain --text --text x
expect search-bad-pattern 3 'status UnclosedBracket 4
' '~?*' -- "$pelmo" regex search '[a-]' --text a

# Offsets count UTF-16 code units: an invalid byte is one U+FFFD, the euro
# sign one unit, an emoji two.
printf 'ab\xffc\xe2\x82\xacd\xf0\x9f\x98\x80e' > "$work/text.txt"
expect search-file 0 'match 2 9
next 9
' '' -- "$pelmo" regex search '.c.d..e' --file "$work/text.txt"
# A truncated sequence is one U+FFFD; an overlong form and an encoded
# surrogate are one U+FFFD per byte.
printf '\xe2\x82x\xc0\xafx\xed\xa0\x80x' > "$work/broken.txt"
expect search-file-invalid 0 'match 8 9
next 9
' '' -- "$pelmo" regex search 'x$' --file "$work/broken.txt"
expect search-file-missing 2 '' '~?*' -- "$pelmo" regex search a --file "$work/missing.txt"
expect search-file-directory 2 '' '~?*' -- "$pelmo" regex search a --file "$work"
expect search-usage 2 '' '~?*' -- "$pelmo" regex search a --txt a
expect search-usage-short 2 '' '~?*' -- "$pelmo" regex search a --text

finish
