#!/usr/bin/env bash
# The pelmo tool as a user meets it: help, version, input and output failures,
# standard input, and every command's warnings. Each row is one invocation
# with its expected exit code, stdout and stderr.
# Usage: pelmo_tool_test.sh PATH/TO/pelmo VERSION
pelmo=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../support/check.sh
. "$(dirname "$0")/../support/check.sh"
cd "$work" || exit 1

# row NAME EXIT STDOUT STDERR -- COMMAND...: one invocation (check.sh's
# expect; STDOUT and STDERR exact, or with a leading ~ a glob pattern).
row() { expect "$@"; }

# Fixtures.
printf 'HKCR { A = s x }' > good.rgs
printf 'HKCR { A = s %%X%% }' > define.rgs
printf '\xff\xfek\x00\t\x00K\x00\r\x00\n\x00' > table.tbl    # key k, English K
printf 'k\tK\r\n' > nobom.tbl
printf '\xff\xfek\x00\t\x00K\x00\n\x00' > lfrows.tbl
mkdir dir

# Help at every level: stdout, exit 0; nothing is run.
for level in "" "regex" "regex compile" "regex search" "regscript" "regscript run" \
             "regscript check" "regscript export" "messages" "messages parse" "translate"; do
  for flag in --help -h; do
    # shellcheck disable=SC2086
    row "help-${level// /-}$flag" 0 "~usage: pelmo ${level:+$level }*" '' -- "$pelmo" $level $flag
  done
done
row help-not-a-pattern 0 '~status Ok 0*' '' -- "$pelmo" regex compile -- --help
row help-text-operand 1 $'nomatch 6\nnext 6\n' '' -- "$pelmo" regex search x --text --help
# The overview lists every synopsis of every command's own help, in full.
synopses() {  # the usage block of a help text, one synopsis per line
  sed -n '/^usage:/,/^$/p' | sed 's/^usage://' | tr -s ' \n' '  ' | sed 's/ pelmo /\npelmo /g; s/^ *//'
}
overview=$("$pelmo" --help | tr -s ' \n' '  ')
for level in "regex compile" "regex search" "regscript" "messages" "translate"; do
  # shellcheck disable=SC2086
  while IFS= read -r synopsis || [[ -n $synopsis ]]; do
    synopsis=${synopsis% }
    [[ -z $synopsis ]] && continue
    if [[ $overview == *"$synopsis"* ]]; then checks=$((checks + 1)); else fail "overview lacks: $synopsis"; fi
  done < <("$pelmo" $level --help | synopses)
done
version=$2  # the version the build stamps (cmake/identity.cmake)
row version 0 "pelmo $version
" '' -- "$pelmo" --version
row help-points-to-language 0 '~*
The registry-script language: docs/registry-scripts.md in PelmoHelper'"'"'s sources.
' '' -- "$pelmo" --help

# Every unreadable file: the system's reason, exit 2.
nofile="cannot read 'missing': No such file or directory"
isdir="cannot read 'dir': Is a directory"
# pelmo.exe under wine (PELMO_TOOL_WINDOWS=1, from the Windows builds' ctest):
# its C runtime says "Permission denied" for a folder, as on Windows.
windows=${PELMO_TOOL_WINDOWS:-0}
(( windows )) && isdir="cannot read 'dir': Permission denied"
row read-check-dir 2 '' "pelmo regscript: $isdir
" -- "$pelmo" regscript check dir
row read-export-dir 2 '' "pelmo regscript: $isdir
" -- "$pelmo" regscript export dir
row read-run-dir 2 '' "pelmo regscript: $isdir
" -- "$pelmo" regscript run --register dir
row read-state-dir 2 '' "pelmo regscript: $isdir
" -- "$pelmo" regscript run --register --state dir good.rgs
row read-state-missing 2 '' "pelmo regscript: $nofile
" -- "$pelmo" regscript run --register --state missing good.rgs
row read-regex-file 2 '' "pelmo regex: $isdir
" -- "$pelmo" regex search a --file dir
row read-messages 2 '' "pelmo messages: $nofile
" -- "$pelmo" messages parse --lang en missing
row read-translate 2 '' "pelmo translate: $isdir
" -- "$pelmo" translate --table dir k
if [[ $(id -u) != 0 ]]; then  # root reads any file
  printf 'HKCR { }' > locked.rgs
  chmod 000 locked.rgs
  row read-no-permission 2 '' "pelmo regscript: cannot read 'locked.rgs': Permission denied
" -- "$pelmo" regscript check locked.rgs
fi

# Every file the tool opens or writes, by a name with non-ASCII characters
# (pelmo.exe opens them by their UTF-16 names).
mkdir 'façade'
cp good.rgs 'façade/café.rgs'
cp table.tbl 'façade/tàble.tbl'
printf 'ab' > 'façade/tëxt.txt'
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT\\A]\n' > 'façade/stäte.reg'
row name-script 0 $'ok\n' '' -- "$pelmo" regscript check 'façade/café.rgs'
row name-state-dump 0 $'delete-key HKEY_CLASSES_ROOT\\A\nresult 0x00000000\n' '' -- \
  "$pelmo" regscript run --unregister --state 'façade/stäte.reg' --dump 'façade/dümp.reg' 'façade/café.rgs'
row name-dump-written 0 $'Windows Registry Editor Version 5.00\n\n' '' -- cat 'façade/dümp.reg'
row name-force-removes 0 '~<?xml*' '' -- "$pelmo" regscript export --wxs=wixl --force-removes 'façade/rëmoves.tsv' 'façade/café.rgs'
row name-force-removes-written 0 '' '' -- cat 'façade/rëmoves.tsv'
row name-regex-file 0 $'match 1 2\nnext 2\n' '' -- "$pelmo" regex search b --file 'façade/tëxt.txt'
row name-messages 0 $'entries 1\n["k","K"]\n' '' -- "$pelmo" messages parse --lang en 'façade/tàble.tbl'
row name-translate 0 $'"K"\n' '' -- "$pelmo" translate --table 'façade/tàble.tbl' k
printf 'code\trow1\nen\tL\n' > 'façade/tëxts.tsv'
cp table.tbl 'façade/fïll.tbl'
row name-messages-fill 0 $'1 cells written, 0 already held their text\n' '' -- \
  "$pelmo" messages fill --replace 'façade/fïll.tbl' 'façade/tëxts.tsv'
row name-messages-filled 0 $'"L"\n' '' -- "$pelmo" translate --table 'façade/fïll.tbl' k
row name-reg-show 0 $'[HKEY_CLASSES_ROOT\\A]\n' '' -- "$pelmo" reg show 'façade/stäte.reg'
row name-no-other-files 0 $'café.rgs\ndümp.reg\nfïll.tbl\nrëmoves.tsv\nstäte.reg\ntàble.tbl\ntëxt.txt\ntëxts.tsv\n' '' -- env LC_ALL=C ls 'façade'

# A failed write to stdout is a failure, whatever the command.
full="pelmo: cannot write the output: No space left on device
"
# Under wine a full device fails as an I/O error (Windows has no /dev/full).
(( windows )) && full='~pelmo: cannot write the output: ?*'
to_full() { "$@" > /dev/full; }
row full-help 1 '' "$full" -- to_full "$pelmo" --help
row full-version 1 '' "$full" -- to_full "$pelmo" --version
row full-compile 1 '' "$full" -- to_full "$pelmo" regex compile a
row full-search 1 '' "$full" -- to_full "$pelmo" regex search a --text a
row full-run 1 '' "$full" -- to_full "$pelmo" regscript run --register good.rgs
row full-check 1 '' "$full" -- to_full "$pelmo" regscript check good.rgs
row full-export 1 '' "$full" -- to_full "$pelmo" regscript export good.rgs
row full-messages 1 '' "$full" -- to_full "$pelmo" messages parse --lang en table.tbl
row full-translate 1 '' "$full" -- to_full "$pelmo" translate --table table.tbl k

# - reads standard input wherever a file is read.
from() { local file=$1; shift; "$@" < "$file"; }
row stdin-check 0 $'ok\n' '' -- from good.rgs "$pelmo" regscript check -
row stdin-export 0 $'Windows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT\\A]\n@="x"\n\n' '' -- \
  from good.rgs "$pelmo" regscript export -
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT\\A]\n' > a.reg
row stdin-state 0 $'delete-key HKEY_CLASSES_ROOT\\A\nresult 0x00000000\n' '' -- \
  from a.reg "$pelmo" regscript run --unregister --state - good.rgs
row stdin-both 2 '' '~pelmo regscript: SCRIPT and --state cannot both be -*' -- \
  "$pelmo" regscript run --register --state - -
printf 'ab' > text.txt
row stdin-regex 0 $'match 1 2\nnext 2\n' '' -- from text.txt "$pelmo" regex search b --file -
row stdin-messages 0 $'entries 1\n["k","K"]\n' '' -- from table.tbl "$pelmo" messages parse --lang en -
row stdin-translate 0 $'"K"\n' '' -- from table.tbl "$pelmo" translate --table - k

# Arguments are UTF-8, decoded by one rule everywhere: an invalid sequence is
# one U+FFFD ("a\xE2\x82b" is three units). --define refuses invalid UTF-8.
row utf8-regex 0 $'match 2 3\nnext 3\n' '' -- "$pelmo" regex search b --text $'a\xe2\x82b'
row utf8-translate 0 $'"a\xef\xbf\xbdb"\n' '' -- "$pelmo" translate --table table.tbl $'a\xe2\x82b'
row utf8-define 0 $'Windows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT\\A]\n@="\xe2\x82\xac"\n\n' '' -- \
  "$pelmo" regscript export --define $'X=\xe2\x82\xac' define.rgs
# A Windows command line is UTF-16: it cannot carry bytes that are not UTF-8.
if (( ! windows )); then
  row utf8-define-invalid 2 '' $'~pelmo regscript: --define \'X=a\xe2\x82b\' is not UTF-8\n*' -- \
    "$pelmo" regscript check --define $'X=a\xe2\x82b' define.rgs
fi

# A failing run says why on stderr; its stdout keeps its form.
printf 'HKCR {\r\n  A = q y\r\n}' > bad.rgs
bad_type="error 0x80020009 at 2:7: unknown value type 'q': the types are s (text), d (number) and b (binary); the language has no multi-string or expandable string (docs/registry-scripts.md says what to write instead)"

row run-failure-reason 1 $'create HKEY_CLASSES_ROOT\\A\ndelete-key HKEY_CLASSES_ROOT\\A\nresult 0x80020009\n' \
  "$bad_type
" -- "$pelmo" regscript run --register bad.rgs
row export-failure-reason 1 '' "$bad_type
" -- "$pelmo" regscript export bad.rgs
row check-failure-reason 1 "$bad_type
" "$bad_type
" -- "$pelmo" regscript check bad.rgs

# --module binds MODULE as the module does, quotes doubled, so the shipped
# script checks as it is; without it the error names the option.
shipped=$source_dir/resources/PelmoHelper.rgs
row module-check 0 $'ok\n' '' -- "$pelmo" regscript check --module 'C:\PROGRA~1\it'"'"'s\PELMOH~1.DLL' "$shipped"
row module-export 0 'Windows Registry Editor Version 5.00

[HKEY_CLASSES_ROOT\CLSID]

[HKEY_CLASSES_ROOT\CLSID\{5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F}]
@="PelmoBtn Class"

[HKEY_CLASSES_ROOT\CLSID\{5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F}\InprocServer32]
@="C:\\PROGRA~1\\it'"'"'s\\PELMOH~1.DLL"
"ThreadingModel"="Apartment"

[HKEY_CLASSES_ROOT\CLSID\{5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F}\ProgID]
@="ToolBand.PelmoBtn.1"

[HKEY_CLASSES_ROOT\CLSID\{5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F}\Programmable]

[HKEY_CLASSES_ROOT\CLSID\{5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F}\TypeLib]
@="{A2D47F18-3C96-4B0E-9D51-68E0B4C7F2A3}"

[HKEY_CLASSES_ROOT\CLSID\{5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F}\VersionIndependentProgID]
@="ToolBand.PelmoBtn"

[HKEY_CLASSES_ROOT\ToolBand.PelmoBtn]
@="PelmoBtn Class"

[HKEY_CLASSES_ROOT\ToolBand.PelmoBtn\CLSID]
@="{5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F}"

[HKEY_CLASSES_ROOT\ToolBand.PelmoBtn\CurVer]
@="ToolBand.PelmoBtn.1"

[HKEY_CLASSES_ROOT\ToolBand.PelmoBtn.1]
@="PelmoBtn Class"

[HKEY_CLASSES_ROOT\ToolBand.PelmoBtn.1\CLSID]
@="{5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F}"

' '' -- "$pelmo" regscript export --module 'C:\PROGRA~1\it'"'"'s\PELMOH~1.DLL' "$shipped"
missing_module="error 0x80020009 at 19:24: reference %MODULE% is not defined (bind it with --module PATH)
"
row module-missing-check 1 "$missing_module" "$missing_module" -- "$pelmo" regscript check "$shipped"
row module-missing-export 1 '' "$missing_module" -- "$pelmo" regscript export "$shipped"
row module-twice 2 '' '~pelmo regscript: --module is given twice*' -- \
  "$pelmo" regscript check --module a --module b good.rgs

# --only and --except print a part of the registration (an installer's
# component of one registry view): the keys above a kept one only as path.
row only-part 0 'Windows Registry Editor Version 5.00

[HKEY_CLASSES_ROOT\CLSID]

[HKEY_CLASSES_ROOT\CLSID\{5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F}]

[HKEY_CLASSES_ROOT\CLSID\{5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F}\InprocServer32]
@="m"
"ThreadingModel"="Apartment"

[HKEY_CLASSES_ROOT\CLSID\{5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F}\Programmable]

' '' -- "$pelmo" regscript export --module m --only 'hkey_classes_root\clsid\*\inprocserver32' \
  --only 'HKCR\CLSID\*\Programmable' --only 'HKCR\Nothing' "$shipped"
row except-part 0 '<?xml version="1.0" encoding="utf-8"?>
<Include>
  <RegistryValue Root="HKCR" Key="ToolBand.PelmoBtn.1" Type="string" Value="PelmoBtn Class" />
  <RegistryValue Root="HKCR" Key="ToolBand.PelmoBtn.1\CLSID" Type="string" Value="[\{]5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F[\}]" />
</Include>
' '' -- "$pelmo" regscript export --wxs=wixl --module-ref '[!m]' --except 'HKCR\CLSID' --except 'HKCR\ToolBand.PelmoBtn' "$shipped"
# The ForceRemove marks count for the part's keys only: the CLSID part lists
# both of the shipped script's, the rest none (and is not refused for them).
row force-removes-part 0 '~<?xml*' '' -- "$pelmo" regscript export --wxs=wixl --module-ref '[!m]' --only 'HKCR\CLSID' \
  --force-removes clsid-removes.tsv "$shipped"
row force-removes-part-file 0 $'HKCR\tCLSID\\[\\{]5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F[\\}]\t14:3\nHKCR\tCLSID\\[\\{]5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F[\\}]\\Programmable\t18:4\n' '' -- cat clsid-removes.tsv
row force-removes-outside-part 0 '~<?xml*' '' -- "$pelmo" regscript export --wxs=wixl --module-ref '[!m]' --except 'HKCR\CLSID' "$shipped"
row remove-key-part 0 '<?xml version="1.0" encoding="utf-8"?>
<Include xmlns="http://wixtoolset.org/schemas/v4/wxs">
  <RemoveRegistryKey Root="HKCR" Key="CLSID\[\{]5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F[\}]\Programmable" Action="removeOnInstall" />
  <RegistryKey Root="HKCR" Key="CLSID\[\{]5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F[\}]\Programmable" ForceCreateOnInstall="yes" ForceDeleteOnUninstall="yes" />
</Include>
' '' -- "$pelmo" regscript export --wxs --module-ref '[!m]' --only 'HKCR\CLSID\*\Programmable' "$shipped"
printf 'HKCR\r\n{\r\n TypeLib\r\n {\r\n  L = s n\r\n  {\r\n   0 { win64 = s p }\r\n   FLAGS = s 0\r\n  }\r\n }\r\n}\r\n' > typelib.rgs
row except-leaves-no-empty-key 0 'Windows Registry Editor Version 5.00

[HKEY_CLASSES_ROOT\TypeLib]

[HKEY_CLASSES_ROOT\TypeLib\L]
@="n"

[HKEY_CLASSES_ROOT\TypeLib\L\FLAGS]
@="0"

' '' -- "$pelmo" regscript export --except 'HKCR\TypeLib\*\*\win64' typelib.rgs
row only-bad-key 2 '' "~pelmo regscript: --only 'HKXX?CLSID' is not a root key and key names
see pelmo regscript export --help
" -- "$pelmo" regscript export --only 'HKXX\CLSID' "$shipped"
row except-empty-level 2 '' "~pelmo regscript: --except 'HKCR??A' is not a root key and key names
see pelmo regscript export --help
" -- "$pelmo" regscript export --except 'HKCR\\A' "$shipped"

# check's warnings: on stderr, one per line; the exit code stays unless --strict.
warn_case() {  # warn_case NAME SCRIPT_TEXT EXPECTED_STDERR [OPTIONS...]
  local name=$1 text=$2 want=$3
  shift 3
  printf "$text" > "warn-$name.rgs"
  row "warn-$name" 0 $'ok\n' "$want" -- "$pelmo" regscript check "$@" "warn-$name.rgs"
  row "warn-$name-strict" 1 $'ok\n' "$want" -- "$pelmo" regscript check --strict "$@" "warn-$name.rgs"
}
warn_case brace "HKCR { '{' }" "warning 1:8: key named '{' (a misplaced brace?)
"
warn_case dword 'HKCR {\n  A = d five\n}' "warning 2:9: D value 'five' is no number: nothing is written
"
warn_case keyword 'HKCR { NoRemove Delete X }' "warning 1:17: keyword 'Delete' out of order, taken as a key name
"
# Removal reads the same text as X's block, so this one also fails there.
printf 'HKCR { Delete X { }' > after-delete.rgs
row warn-after-delete 1 $'error 0x80020009 at 1:20: the script ends where a token is expected: the \'{\' at 1:6 is not closed\n' \
  "warning 1:17: '{' after a Delete statement opens no block: it is a key name
error 0x80020009 at 1:20: the script ends where a token is expected: the '{' at 1:6 is not closed
" -- "$pelmo" regscript check after-delete.rgs
warn_case after-value 'HKCR { A { val V = s x { } }' "warning 1:24: '{' after a value statement opens no block: it is a key name
"
warn_case non-ascii "HKCR { A = s 'Caf\xc3\xa9' }" "warning 1:18: non-ASCII bytes: each byte is one character, so UTF-8 'Café' reads as 'CafÃ©'
"
warn_case define-twice 'HKCR { A = s %%X%% }' "warning: --define x=b is ignored: --define X=a binds the name first
" --define X=a --define x=b
# The first binding on the command line wins, --module or --define alike.
warn_case module-and-define "HKCR { A = s '%%MODULE%%' }" "warning: --module m is ignored: --define MODULE=d binds the name first
" --define MODULE=d --module m
warn_case define-and-module "HKCR { A = s '%%MODULE%%' }" "warning: --define MODULE=d is ignored: --module m binds the name first
" --module m --define MODULE=d
row module-after-define 0 $'Windows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT\\A]\n@="first"\n\n' \
  "warning: --module second is ignored: --define MODULE=first binds the name first
" -- "$pelmo" regscript export --define MODULE=first --module second warn-module-and-define.rgs
printf '\xef\xbb\xbfHKCR { }' > bom.rgs
roots=' (HKCR, HKCU, HKLM, HKU, HKCC, or a long name such as HKEY_CLASSES_ROOT)'
row warn-bom 1 $'error 0x80020009 at 1:1: \'\xc3\xaf\xc2\xbb\xc2\xbfHKCR\' is not a root key name'"$roots"$'\n' \
  $'warning 1:1: a UTF-8 byte-order mark: it reads as the characters \'\xc3\xaf\xc2\xbb\xc2\xbf\'\nerror 0x80020009 at 1:1: \'\xc3\xaf\xc2\xbb\xc2\xbfHKCR\' is not a root key name'"$roots"$'\n' \
  -- "$pelmo" regscript check bom.rgs
# Text that reads otherwise than it looks: a quote that ends a quoted text
# early, a text with blanks unquoted, a module reference MSI cannot resolve.
warn_case quote-in-name "HKCR { 'A' = s 'it's' }" "warning 1:20: key named 's'' holds a quote: a quoted text ended at a quote; inside one a quote is written twice ('it''s')
"
warn_case name-after-value 'HKCR { A = s x y }' "warning 1:16: key named 'y' follows a value on its line: a text with blanks is written quoted ('x y')
"
printf 'HKCR { A = s x\n y }' > value-then-name.rgs
row warn-none-value-then-name 0 $'ok\n' '' -- "$pelmo" regscript check --strict value-then-name.rgs
row warn-module-ref-blank 0 '~<?xml*' "warning: --module-ref '[!Ink well.dll' is no formatted reference MSI resolves: the file key 'Ink well.dll' is no identifier (a file's Id, such as PelmoHelper.dll)
" -- "$pelmo" regscript export --wxs --module-ref '[!Ink well.dll' "$shipped"
row warn-module-ref-open 0 '~<?xml*' "warning: --module-ref '[!Ink.dll' is no formatted reference MSI resolves: a '[' is not closed
" -- "$pelmo" regscript export --wxs --module-ref '[!Ink.dll' "$shipped"
row warn-module-ref-key 0 '~<?xml*' "warning: --module-ref '[#]' is no formatted reference MSI resolves: the file key '' is no identifier (a file's Id, such as PelmoHelper.dll)
" -- "$pelmo" regscript export --wxs --module-ref '[#]' "$shipped"
row warn-none-strict 0 $'ok\n' '' -- "$pelmo" regscript check --strict good.rgs

# check's warnings also go to stderr from export, run and --wxs, before what
# they say.
nonascii_warning="warning 1:18: non-ASCII bytes: each byte is one character, so UTF-8 'Café' reads as 'CafÃ©'
"
row warn-export 0 $'Windows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT\\A]\n@="Caf\xc3\x83\xc2\xa9"\n\n' \
  "$nonascii_warning" -- "$pelmo" regscript export warn-non-ascii.rgs
row warn-run 0 $'create HKEY_CLASSES_ROOT\\A\nset HKEY_CLASSES_ROOT\\A @="Caf\xc3\x83\xc2\xa9"\nresult 0x00000000\n' \
  "$nonascii_warning" -- "$pelmo" regscript run --register warn-non-ascii.rgs
row warn-wxs 0 '~<?xml*' "$nonascii_warning" -- "$pelmo" regscript export --wxs warn-non-ascii.rgs
row warn-dword-export 0 '~Windows Registry Editor*' "warning 2:9: D value 'five' is no number: nothing is written
" -- "$pelmo" regscript export warn-dword.rgs

# A UTF-16 script (as Notepad saves "Unicode"): narrowed to the ANSI code page
# the module widens its script with, and read in that one code page, with a
# warning that names it (and no UTF-8 warning: narrowed text is no UTF-8);
# refused, with what it is and what to save it as, where a character is not
# in that code page. The host tool's code page is its stand-in, ISO 8859-1;
# pelmo.exe runs here in the C.UTF-8 locale (tests/CMakeLists.txt), where
# wine's is 1252.
utf16() { local order=$1 bom=$2 text=$3 file=$4; { printf "$bom"; printf "$text" | iconv -f UTF-8 -t "UTF-16$order"; } > "$file"; }
utf16 LE '\xff\xfe' 'HKCR { A = s x }' le.rgs
utf16 BE '\xfe\xff' "HKCR {\r\n  A = s 'Caf\xc3\xa9' }" be.rgs
utf16 LE '\xff\xfe' "HKCR { A = s '\xe2\x82\xac' }" euro.rgs
utf16 LE '\xff\xfe' "HKCR { A = s 'x \xd0\x96' }" cyrillic.rgs
utf16 LE '\xff\xfe' "HKCR { A = s 'x }" le-broken.rgs
code_page="the host's stand-in for the ANSI code page (ISO 8859-1)"
(( windows )) && code_page='the ANSI code page (1252)'
narrowed() { echo "warning 1:1: a UTF-16$1 script: read as the ANSI text it narrows to in $code_page, which the module's resource must hold instead"; }
refused() { echo "pelmo regscript: $1 is UTF-16LE text (byte-order mark FF FE) holding characters that $code_page lacks, the first $2; the module reads its script as ANSI text: save it as ANSI (in Notepad: Save As, Encoding ANSI)"; }
exported() { printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT\\A]\n@="%s"\n\n' "$1"; }
row utf16-le 0 $'ok\n' "$(narrowed LE)
" -- "$pelmo" regscript check le.rgs
row utf16-be 0 "$(exported $'Caf\xc3\xa9')"$'\n\n' "$(narrowed BE)
" -- "$pelmo" regscript export be.rgs
row utf16-position 1 $'error 0x80020009 at 1:14: unclosed quote\n' '~*unclosed quote*' -- "$pelmo" regscript check le-broken.rgs
if (( windows )); then
  row utf16-euro 0 "$(exported $'\xe2\x82\xac')"$'\n\n' "$(narrowed LE)
" -- "$pelmo" regscript export euro.rgs
else
  row utf16-euro 2 '' "$(refused euro.rgs U+20AC)
" -- "$pelmo" regscript check euro.rgs
fi
row utf16-refused 2 '' "$(refused cyrillic.rgs U+0416)
" -- "$pelmo" regscript check cyrillic.rgs
printf '\xff\xfeH' > odd.rgs
row utf16-odd 2 '' "pelmo regscript: odd.rgs is UTF-16LE text (byte-order mark FF FE) of an odd number of bytes; save it as ANSI text
" -- "$pelmo" regscript export odd.rgs

# Line ends CR LF, CR and LF; columns count characters.
printf 'HKCR {\r  A = '"'"'x }' > cr.rgs
row position-cr 1 $'error 0x80020009 at 2:7: unclosed quote\n' '~*' -- "$pelmo" regscript check cr.rgs
printf 'HKCR {\n  \xc3\xa9 = '"'"'x }' > column.rgs
row position-characters 1 $'error 0x80020009 at 2:7: unclosed quote\n' '~*' -- "$pelmo" regscript check column.rgs
printf 'HKCR {\r\n\r\n\t\xe9 = '"'"'x }' > latin1.rgs  # not UTF-8: one byte, one character
row position-bytes 1 $'error 0x80020009 at 3:6: unclosed quote\n' '~*' -- "$pelmo" regscript check latin1.rgs

# --state as regedit writes it: UTF-16LE with a byte-order mark, or REGEDIT4.
{ printf '\xff\xfe'; printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\T]\r\n"V"="\xc3\xa9"\r\n"M"=hex(7):61,00,e9,00,00,00,00,00\r\n' |
  iconv -f UTF-8 -t UTF-16LE; } > utf16.reg
# REGEDIT4's hex(2) and hex(7) data are ANSI bytes, stored widened.
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\T]\r\n"V"="\xe9"\r\n"M"=hex(7):61,e9,00,00\r\n' > ansi.reg
printf 'HKCU { }' > empty.rgs
state_dump=$'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\T]\n"M"=hex(7):61,00,e9,00,00,00,00,00\n"V"="\xc3\xa9"\n\n'
for reg in utf16 ansi; do
  row "state-$reg" 0 $'result 0x00000000\n' '' -- "$pelmo" regscript run --register --state $reg.reg --dump $reg-out.reg empty.rgs
  row "state-$reg-dump" 0 "$state_dump" '' -- cat $reg-out.reg
done

# CLI slips, each fixed: an option's operand after '='; --dump - is standard
# output (no file named '-'); check's error once where stdout and stderr are
# one file; usage errors that say why.
row opt-equals-define 0 $'Windows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT\\A]\n@="v=w"\n\n' '' -- \
  "$pelmo" regscript export --define=X=v=w define.rgs
row opt-equals-state 0 $'delete-key HKEY_CLASSES_ROOT\\A\nresult 0x00000000\n' '' -- \
  "$pelmo" regscript run --unregister --state=a.reg good.rgs
row opt-equals-translate 0 $'"K"\n' '' -- "$pelmo" translate --table=table.tbl --lang=de k
row opt-equals-messages 0 $'entries 1\n["k","K"]\n' '' -- "$pelmo" messages parse --lang=en table.tbl
row opt-equals-regex 0 $'match 1 2\nnext 2\n' '' -- "$pelmo" regex search b --text=ab
row dump-stdout 0 $'create HKEY_CLASSES_ROOT\\A\nset HKEY_CLASSES_ROOT\\A @="x"\nresult 0x00000000\nWindows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT\\A]\n@="x"\n\n' '' -- \
  "$pelmo" regscript run --register --dump - good.rgs
row dump-stdout-no-file 1 '' '' -- test -e ./-
one_file() { "$@" > one.txt 2>&1; local rc=$?; cat one.txt; return $rc; }
# Under wine the standard handles that come from the Unix side answer no file
# identity (GetFileInformationByHandle fails with ERROR_INVALID_HANDLE), so
# pelmo.exe cannot tell that both go to one file there; on Windows it can.
if (( ! windows )); then
  row check-error-once 1 "$bad_type
" '' -- one_file "$pelmo" regscript check bad.rgs
  # On a terminal (script(1) gives one; its line ends are CR LF), once too.
  on_terminal() { script -qec "$(printf '%q ' "$@")" /dev/null; }
  row check-error-once-terminal 1 "$bad_type"$'\r\n' '' -- on_terminal "$pelmo" regscript check bad.rgs
fi

# A usage error, whatever the command: its reason, then one line that says
# where the help is; exit 2. Rows: NAME|REASON LINE|HELP COMMAND|WORDS (';'
# between words, so a word may be empty or hold blanks).
usage_rows=(
  "no-command|pelmo: a command is expected|pelmo|"
  "unknown-command|pelmo: unknown command 'frob'|pelmo|frob"
  "regex-none|pelmo regex: a subcommand is expected (compile or search)|pelmo regex|regex"
  "regex-unknown|pelmo regex: unknown subcommand 'frob'|pelmo regex|regex;frob"
  "regex-compile-none|pelmo regex compile: PATTERN is missing|pelmo regex compile|regex;compile"
  "regex-search-few|pelmo regex search: too few words: PATTERN and then --text TEXT or --file PATH are expected|pelmo regex search|regex;search;a"
  "regex-search-source|pelmo regex search: '--txt' after PATTERN: --text TEXT or --file PATH is expected|pelmo regex search|regex;search;a;--txt;b"
  "regex-search-unknown|pelmo regex search: unknown option '--icas' (a PATTERN that looks like an option follows --): PATTERN and then --text TEXT or --file PATH are expected|pelmo regex search|regex;search;--icas;a;--text;b"
  "regex-search-both|pelmo regex search: --text and --file exclude each other|pelmo regex search|regex;search;a;--text;ab;--file;-"
  "regscript-none|pelmo regscript: a subcommand is expected|pelmo regscript|regscript"
  "regscript-unknown|pelmo regscript: unknown subcommand 'frob'|pelmo regscript|regscript;frob"
  "regscript-option|pelmo regscript: unknown option '--strict=1'|pelmo regscript check|regscript;check;--strict=1;good.rgs"
  "regscript-wxs-space|pelmo regscript: a dialect follows --wxs after '=': write --wxs=wixl|pelmo regscript export|regscript;export;--wxs;wixl;good.rgs"
  "regscript-state-empty|pelmo regscript: --state needs a FILE: the operand given is empty|pelmo regscript run|regscript;run;--register;--state;;good.rgs"
  "regscript-state-equals-empty|pelmo regscript: --state needs a FILE: the operand given is empty|pelmo regscript run|regscript;run;--register;--state=;good.rgs"
  "regscript-dump-empty|pelmo regscript: --dump needs a FILE: the operand given is empty|pelmo regscript run|regscript;run;--register;--dump=;good.rgs"
  "regscript-force-removes-empty|pelmo regscript: --force-removes needs a FILE: the operand given is empty|pelmo regscript export|regscript;export;--wxs=wixl;--force-removes=;good.rgs"
  "regscript-remove-registry-empty|pelmo regscript: --remove-registry needs a FILE: the operand given is empty|pelmo regscript export|regscript;export;--wxs=wixl;--remove-registry=;--component;C;good.rgs"
  "regscript-force-removes-stdout|pelmo regscript: --force-removes needs a FILE: standard output (-) carries the include|pelmo regscript export|regscript;export;--wxs=wixl;--force-removes;-;good.rgs"
  "regscript-remove-registry-stdout|pelmo regscript: --remove-registry needs a FILE: standard output (-) carries the include|pelmo regscript export|regscript;export;--wxs=wixl;--remove-registry=-;--component;C;good.rgs"
  "reg-none|pelmo reg: a subcommand is expected (show or which)|pelmo reg|reg"
  "reg-unknown|pelmo reg: unknown subcommand 'list'|pelmo reg|reg;list"
  "reg-show-file|pelmo reg: FILE is missing|pelmo reg show|reg;show"
  "reg-show-two-files|pelmo reg: only one FILE is expected|pelmo reg show|reg;show;a.reg;a.reg"
  "reg-show-option|pelmo reg: unknown option '--exlude'|pelmo reg show|reg;show;--exlude;x;a.reg"
  "reg-show-no-operand|pelmo reg: --exclude needs an operand|pelmo reg show|reg;show;a.reg;--exclude"
  "messages-none|pelmo messages: a subcommand is expected (parse or fill)|pelmo messages|messages"
  "messages-unknown|pelmo messages: unknown subcommand 'read'|pelmo messages|messages;read"
  "messages-no-lang|pelmo messages: --lang CODE is missing|pelmo messages parse|messages;parse;table.tbl"
  "messages-no-table|pelmo messages: TABLE is missing|pelmo messages parse|messages;parse;--lang;en"
  "messages-two-tables|pelmo messages: only one TABLE is expected|pelmo messages parse|messages;parse;--lang;en;table.tbl;table.tbl"
  "translate-no-key|pelmo translate: KEY is missing|pelmo translate|translate;--table;table.tbl"
  "translate-two-keys|pelmo translate: only one KEY is expected|pelmo translate|translate;a;b"
  "translate-no-operand|pelmo translate: --table needs an operand|pelmo translate|translate;k;--table"
  "translate-unknown-option|pelmo translate: unknown option '--tabel' (a KEY that starts with - follows --)|pelmo translate|translate;--tabel;x;k"
)
for usage_row in "${usage_rows[@]}"; do
  IFS='|' read -r name reason help words <<<"$usage_row"
  words=()
  [[ -n ${usage_row##*|} ]] && IFS=';' read -r -a words <<<"${usage_row##*|}"
  row "usage-$name" 2 '' "$reason
see $help --help
" -- "$pelmo" "${words[@]}"
done
# An option's operand is taken as it is, even when it reads as an option.
row operand-as-option 1 $'nomatch 9\nnext 9\n' '' -- "$pelmo" regex search x --text '--file=ab'
row operand-help 0 $'ok\n' '' -- "$pelmo" regscript check --define X=--help --define -h=x good.rgs

# Message tables the module would read as empty are warned of.
row table-no-bom 0 $'entries 0\n' "warning: nobom.tbl: no UTF-16LE byte-order mark (a table is UTF-16LE text)
warning: nobom.tbl: an odd number of bytes: the last one is no code unit
warning: nobom.tbl: no row ended by CR LF: the table has no entries
" -- "$pelmo" messages parse --lang en nobom.tbl
row table-lf-rows 0 $'"k"\n' "warning: lfrows.tbl: no row ended by CR LF: the table has no entries
" -- "$pelmo" translate --table lfrows.tbl k
printf '\xff\xfek\x00\t\x00K\x00\r\x00\n\x00j\x00' > tail.tbl
row table-tail 0 $'entries 1\n["k","K"]\n' "warning: tail.tbl: text after the last CR LF belongs to no row
" -- "$pelmo" messages parse --lang en tail.tbl
row table-good 0 $'entries 1\n["k","K"]\n' '' -- "$pelmo" messages parse --lang en table.tbl

# A pattern that does not compile: one exit code, where compiling stopped.
row regex-compile-stop 3 $'status UnclosedParen 3\n' "pelmo regex: the pattern does not compile (UnclosedParen): compiling stopped at offset 3
" -- "$pelmo" regex compile 'a(b'
row regex-search-stop 3 $'status EmptyLoop 9\n' "pelmo regex: the pattern does not compile (EmptyLoop): compiling stopped at offset 2
" -- "$pelmo" regex search '!a*?b' --text a

finish
