#!/usr/bin/env bash
# pelmo reg show: one listing for the same keys and values whatever the .reg
# file's writer, encoding, line ends and order; --exclude; its refusals.
# Usage: reg_show_test.sh PATH/TO/pelmo
. "$(dirname "$0")/../support/check.sh"
pelmo=$1

listing='[HKEY_CURRENT_USER]
[HKEY_CURRENT_USER] "top"="t"
[HKEY_LOCAL_MACHINE\Software]
[HKEY_LOCAL_MACHINE\Software\Classes]
[HKEY_LOCAL_MACHINE\Software\Classes\A]
[HKEY_LOCAL_MACHINE\Software\Classes\b]
[HKEY_LOCAL_MACHINE\Software\Classes\b] @="d \"q\" \\"
[HKEY_LOCAL_MACHINE\Software\Classes\b] "y"=hex(2):25,00,41,00,00,00
[HKEY_LOCAL_MACHINE\Software\Classes\b] "Z"=dword:00000001
[HKEY_LOCAL_MACHINE\Software\Classes\Installer]
[HKEY_LOCAL_MACHINE\Software\Classes\Installer\X]
[HKEY_LOCAL_MACHINE\Software\Classes\Installer\X] "a"="b"
'
# As regedit writes it: UTF-16LE with a byte-order mark, CR LF, hex data
# continued over lines; keys out of order, a short root name, a comment.
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
  '[HKEY_LOCAL_MACHINE\Software\Classes\Installer\X]' '"a"="b"' '' '; a comment' \
  '[HKLM\Software\Classes\b]' '"Z"=dword:00000001' '"y"=hex(2):25,00,\' '  41,00,00,00' '@="d \"q\" \\"' '' \
  '[HKEY_LOCAL_MACHINE\Software\Classes\A]' '' '[HKEY_CURRENT_USER]' '"top"="t"' |
  iconv -f UTF-8 -t UTF-16 > "$work/regedit.reg"
# The same as UTF-8 with LF, in another order, the parent keys named.
printf '%s\n' 'Windows Registry Editor Version 5.00' '[HKEY_CURRENT_USER]' '"top"="t"' \
  '[HKEY_LOCAL_MACHINE\Software\Classes]' '[HKEY_LOCAL_MACHINE\Software\Classes\b]' '@="d \"q\" \\"' \
  '"Z"=dword:00000001' '"y"=hex(2):25,00,41,00,00,00' '[HKEY_LOCAL_MACHINE\Software\Classes\A]' \
  '[HKEY_LOCAL_MACHINE\Software\Classes\Installer\X]' '"a"="b"' > "$work/utf8.reg"

expect utf16 0 "$listing" '' -- "$pelmo" reg show "$work/regedit.reg"
expect utf8 0 "$listing" '' -- "$pelmo" reg show "$work/utf8.reg"
expect stdin 0 "$listing" '' -- "$pelmo" reg show - < "$work/utf8.reg"
expect exclude 0 "${listing%%'[HKEY_LOCAL_MACHINE\Software\Classes\Installer]'*}" '' -- \
  "$pelmo" reg show --exclude 'hklm\SOFTWARE\classes\installer' "$work/regedit.reg"
expect exclude-root 0 "${listing#*'"top"="t"'$'\n'}" '' -- \
  "$pelmo" reg show --exclude HKEY_CURRENT_USER --exclude 'HKCR\none' "$work/regedit.reg"

# REGEDIT4 as regedit reads it: its text and its hex(2) and hex(7) data are
# ANSI, stored widened (the same values as the UTF-16 file's).
printf '%s\r\n' 'REGEDIT4' '' '[HKEY_CURRENT_USER\T]' '"E"=hex(2):25,41,25,00' '"M"=hex(7):61,00,e9,00,00' \
  $'"S"="caf\xe9"' > "$work/regedit4.reg"
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' '[HKEY_CURRENT_USER\T]' '"E"=hex(2):25,00,41,00,25,00,00,00' \
  '"M"=hex(7):61,00,00,00,e9,00,00,00,00,00' $'"S"="caf\xc3\xa9"' | iconv -f UTF-8 -t UTF-16 > "$work/regedit5.reg"
regedit4_listing=$'[HKEY_CURRENT_USER\\T]\n[HKEY_CURRENT_USER\\T] "E"=hex(2):25,00,41,00,25,00,00,00\n[HKEY_CURRENT_USER\\T] "M"=hex(7):61,00,00,00,e9,00,00,00,00,00\n[HKEY_CURRENT_USER\\T] "S"="caf\xc3\xa9"\n'
expect regedit4-ansi 0 "$regedit4_listing" '' -- "$pelmo" reg show "$work/regedit4.reg"
expect regedit4-as-utf16 0 "$regedit4_listing" '' -- "$pelmo" reg show "$work/regedit5.reg"

# A script's export lists as the registry it registers.
printf "HKCR { B = s x { val Z = d 5\r\n val a = b 00ff } a = s y }" > "$work/app.rgs"
"$pelmo" regscript export "$work/app.rgs" > "$work/app.reg"
expect export 0 '[HKEY_CLASSES_ROOT\a]
[HKEY_CLASSES_ROOT\a] @="y"
[HKEY_CLASSES_ROOT\B]
[HKEY_CLASSES_ROOT\B] @="x"
[HKEY_CLASSES_ROOT\B] "a"=hex:00,ff
[HKEY_CLASSES_ROOT\B] "Z"=dword:00000005
' '' -- "$pelmo" reg show "$work/app.reg"

printf 'not a reg file\n' > "$work/junk.reg"
expect junk 2 '' "pelmo reg: $work/junk.reg: line 1: the first line is neither \"Windows Registry Editor Version 5.00\" nor \"REGEDIT4\"
" -- "$pelmo" reg show "$work/junk.reg"
expect missing 2 '' "~pelmo reg: cannot read '$work/missing.reg': *" -- "$pelmo" reg show "$work/missing.reg"
expect exclude-no-root 2 '' "pelmo reg: --exclude 'HKXX\\a' names no root key
see pelmo reg show --help
" -- "$pelmo" reg show --exclude 'HKXX\a' "$work/utf8.reg"
# Its usage errors are rows of tests/tools/pelmo_tool_test.sh's table.
expect help 0 '~usage: pelmo reg show *' '' -- "$pelmo" reg show --help
expect help-short 0 '~usage: pelmo reg show *' '' -- "$pelmo" reg -h
check "the overview lists the command" grep -q '^  pelmo reg show \[--exclude KEY\]... FILE$' <("$pelmo" --help)
finish
