#!/usr/bin/env bash
# pelmo regscript run/check/export, output compared byte for byte.
# Usage: regscript_tool_test.sh PATH/TO/pelmo
pelmo=$1
# shellcheck source=../support/check.sh
. "$(dirname "$0")/../support/check.sh"

# expect_out NAME EXIT STDOUT -- COMMAND...: check.sh's expect, stderr not looked at.
expect_out() { expect "$1" "$2" "$3" '~*' "${@:4}"; }

printf "HKCR\r\n{\r\n\tApp = s 'say \"hi\" C:\\\\x' {\r\n\t\tval N = d '10'\r\n\t\tval B = b '0A1b'\r\n\t\tval E = b ''\r\n\t\tval L = s 'two\nlines'\r\n\t}\r\n\tNoRemove CLSID { ForceRemove {5E0C} = s '%%MODULE%%' }\r\n}\r\nHKCU { val Top = s '\xe9' }\r\n\0HKCR { ignored after the zero byte" > "$work/app.rgs"

expect_out run-register 0 'create HKEY_CLASSES_ROOT\App
set HKEY_CLASSES_ROOT\App @="say \"hi\" C:\\x"
set HKEY_CLASSES_ROOT\App "N"=dword:0000000a
set HKEY_CLASSES_ROOT\App "B"=hex:0a,1b
set HKEY_CLASSES_ROOT\App "E"=hex:
set HKEY_CLASSES_ROOT\App "L"=hex(1):74,00,77,00,6f,00,0a,00,6c,00,69,00,6e,00,65,00,73,00,00,00
create HKEY_CLASSES_ROOT\CLSID
create HKEY_CLASSES_ROOT\CLSID\{5E0C}
set HKEY_CLASSES_ROOT\CLSID\{5E0C} @="C:\\M.DLL"
set HKEY_CURRENT_USER "Top"="é"
result 0x00000000
' -- "$pelmo" regscript run --register --define MODULE=C:\\M.DLL --define MODULE=second --dump "$work/dump.reg" "$work/app.rgs"

want_dump='Windows Registry Editor Version 5.00

[HKEY_CLASSES_ROOT\App]
@="say \"hi\" C:\\x"
"B"=hex:0a,1b
"E"=hex:
"L"=hex(1):74,00,77,00,6f,00,0a,00,6c,00,69,00,6e,00,65,00,73,00,00,00
"N"=dword:0000000a

[HKEY_CLASSES_ROOT\CLSID]

[HKEY_CLASSES_ROOT\CLSID\{5E0C}]
@="C:\\M.DLL"

[HKEY_CURRENT_USER]
"Top"="é"

'
expect_out dump 0 "$want_dump" -- cat "$work/dump.reg"
expect_out export 0 "$want_dump" -- "$pelmo" regscript export --define MODULE=C:\\M.DLL "$work/app.rgs"

# A REG_SZ with a line break goes as hex(1):, as regedit writes it (a quoted
# text across lines is dropped on import); hex(1):, hex(2): and hex(7): read
# back as those types.
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\T]\n"S"=hex(1):61,00,0d,00,0a,00,62,00,00,00\n"E"=hex(2):25,00,50,00,25,00,00,00\n"M"=hex(7):61,00,00,00,62,00,00,00,00,00\n"Q"=hex(1):71,00,00,00\n' > "$work/hex.reg"
printf 'HKCU { }' > "$work/none.rgs"
expect_out hex-types-read-back 0 'result 0x00000000
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\T]
"E"=hex(2):25,00,50,00,25,00,00,00
"M"=hex(7):61,00,00,00,62,00,00,00,00,00
"Q"="q"
"S"=hex(1):61,00,0d,00,0a,00,62,00,00,00

' -- "$pelmo" regscript run --register --state "$work/hex.reg" --dump - "$work/none.rgs"

# --regedit: the same file as regedit writes it, UTF-16LE with a byte-order
# mark and CR LF line ends; it reads back as it was.
"$pelmo" regscript export --regedit --define MODULE=C:\\M.DLL "$work/app.rgs" > "$work/regedit.reg" 2>/dev/null
expect_out regedit-bytes 0 "$(printf '%s' "$want_dump" | sed 's/$/\r/' | iconv -f UTF-8 -t UTF-16LE | od -An -tx1 | tr -d ' \n' | sed 's/^/fffe/')" -- \
  sh -c 'od -An -tx1 "$1" | tr -d " \n"' sh "$work/regedit.reg"
expect_out regedit-read-back 0 "result 0x00000000
$want_dump" -- "$pelmo" regscript run --register --state "$work/regedit.reg" --dump - "$work/none.rgs"

# The dump read back as state: removal deletes what the script lists, children first.
printf '[HKEY_CLASSES_ROOT\\App\\Foreign]\n' >> "$work/dump.reg"
expect_out run-unregister 0 'delete-value HKEY_CLASSES_ROOT\App "N"
delete-value HKEY_CLASSES_ROOT\App "B"
delete-value HKEY_CLASSES_ROOT\App "E"
delete-value HKEY_CLASSES_ROOT\App "L"
delete-key HKEY_CLASSES_ROOT\CLSID\{5E0C}
delete-value HKEY_CURRENT_USER "Top"
result 0x00000000
' -- "$pelmo" regscript run --unregister --state "$work/dump.reg" --dump "$work/after.reg" --define MODULE=x "$work/app.rgs"
expect_out dump-after 0 'Windows Registry Editor Version 5.00

[HKEY_CLASSES_ROOT\App]
@="say \"hi\" C:\\x"

[HKEY_CLASSES_ROOT\App\Foreign]

[HKEY_CLASSES_ROOT\CLSID]

' -- cat "$work/after.reg"

# ForceRemove of an existing subtree: one delete-key per key, children first.
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\A\\b\\C]\r\n[HKEY_CLASSES_ROOT\\A\\_]\r\n' > "$work/tree.reg"
printf 'HKCR { ForceRemove A }' > "$work/force.rgs"
expect_out force-remove 0 'delete-key HKEY_CLASSES_ROOT\A\b\C
delete-key HKEY_CLASSES_ROOT\A\b
delete-key HKEY_CLASSES_ROOT\A\_
delete-key HKEY_CLASSES_ROOT\A
create HKEY_CLASSES_ROOT\A
result 0x00000000
' -- "$pelmo" regscript run --register --state "$work/tree.reg" "$work/force.rgs"

# A failing run: the roll-back's deletions are printed too; exit 1.
printf 'HKCR { A { B = s x } C = q y }' > "$work/bad.rgs"
expect_out run-failure 1 'create HKEY_CLASSES_ROOT\A
create HKEY_CLASSES_ROOT\A\B
set HKEY_CLASSES_ROOT\A\B @="x"
create HKEY_CLASSES_ROOT\C
delete-key HKEY_CLASSES_ROOT\A\B
delete-key HKEY_CLASSES_ROOT\A
delete-key HKEY_CLASSES_ROOT\C
result 0x80020009
' -- "$pelmo" regscript run --register "$work/bad.rgs"
expect_out export-failure 1 '' -- "$pelmo" regscript export "$work/bad.rgs"

# check: where and why, in the script text's own lines and columns.
check_case() {  # check_case NAME EXPECTED SCRIPT_TEXT [DEFINES...]
  local name=$1 want=$2 text=$3
  shift 3
  printf "$text" > "$work/check.rgs"
  local code=1
  [[ $want == ok ]] && code=0
  expect_out "check-$name" $code "$want"$'\n' -- "$pelmo" regscript check "$@" "$work/check.rgs"
}
check_case good ok 'HKCR { A = s x { val N = d 1 } }'
check_case empty ok ''
check_case quote 'error 0x80020009 at 2:7: unclosed quote' "HKCR {\n  A = 'x }"
check_case backslash 'error 0x80020009 at 3:5: key name contains a backslash' "HKCR {\r\n  A {\r\n    'B\\\\C'\r\n  }\r\n}"
check_case type "error 0x80020009 at 1:12: unknown value type 'x': the types are s (text), d (number) and b (binary); the language has no multi-string or expandable string (docs/registry-scripts.md says what to write instead)" 'HKCR { A = x y }'
check_case type-multi-string "error 0x80020009 at 1:12: unknown value type 'm': the types are s (text), d (number) and b (binary); the language has no multi-string or expandable string (docs/registry-scripts.md says what to write instead)" "HKCR { A = m 'a' }"
check_case odd 'error 0x80004005 at 1:14: binary value of odd length' 'HKCR { A = b abc }'
check_case undefined 'error 0x80020009 at 1:8: reference %FOO% is not defined (bind it with --define FOO=VALUE)' 'HKCR { %%FOO%% }'
check_case undefined-module 'error 0x80020009 at 1:11: reference %Module% is not defined (bind it with --module PATH)' "HKCR { A '%%Module%%' }"
check_case unclosed 'error 0x80020009 at 1:8: reference %FOO } is not closed' 'HKCR { %%FOO }'
check_case long-name 'error 0x80004005 at 1:8: reference name longer than 31 units' 'HKCR { %%ABCDEFGHIJKLMNOPQRSTUVWXYZ012345%% }'
check_case after-value 'error 0x80020009 at 1:20: key name contains a backslash' "HKCR { A = s '%%X%%' B\\\\C }" --define X=a-much-longer-value
check_case end "error 0x80020009 at 1:11: the script ends where a token is expected: the '{' at 1:10 is not closed" 'HKCR { A {'
check_case end-missing-brace "error 0x80020009 at 4:1: the script ends where a token is expected: the '{' at 2:5 is not closed" 'HKCR {\n  A {\n    B = s x\n'
check_case end-outside-block 'error 0x80020009 at 1:5: the script ends where a token is expected' 'HKCR'
check_case root "error 0x80020009 at 1:1: 'HKXX' is not a root key name (HKCR, HKCU, HKLM, HKU, HKCC, or a long name such as HKEY_CLASSES_ROOT)" 'HKXX { }'
check_case root-comment "error 0x80020009 at 1:1: '//' is not a root key name: the language has no comments" '// registration\nHKCR { }'
check_case root-extra-brace "error 0x80020009 at 1:18: '}' is not a root key name: this '}' closes no block (one '}' too many)" 'HKCR { A = s x } }'
check_case long-key "error 0x80020009 at 1:8: key '$(printf 'k%.0s' {1..300})' can be neither opened nor created (Windows takes key names of at most 255 characters; this one has 300)" "HKCR { $(printf 'k%.0s' {1..300}) }"
check_case quote-in-define "error 0x80020009 at 1:15: key name contains a backslash (the value that --define MODULE=C:\\it's\\x.dll inserts holds a quote, which ends a quoted text: write it twice, as --module does)" "HKCR { A = s '%%MODULE%%' }" "--define=MODULE=C:\\it's\\x.dll"
check_case brace "error 0x80020009 at 1:6: root key name not followed by '{'" 'HKCR A'
check_case value-name "error 0x80020009 at 1:18: value name 'V' not followed by '='" 'HKCR { A { val V s x } }'
check_case empty-key 'error 0x80020009 at 1:15: empty key name' "HKCR { Delete '' }"

# Usage errors and unreadable files.
expect_out usage-none 2 '' -- "$pelmo" regscript
expect_out usage-mode 2 '' -- "$pelmo" regscript run "$work/good.rgs"
expect_out usage-define 2 '' -- "$pelmo" regscript check --define NOVALUE "$work/check.rgs"
expect_out unreadable 2 '' -- "$pelmo" regscript check "$work/missing.rgs"
printf 'not a reg file\n' > "$work/junk.reg"
expect_out bad-state 2 '' -- "$pelmo" regscript run --register --state "$work/junk.reg" "$work/force.rgs"

finish
