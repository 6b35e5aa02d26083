#!/usr/bin/env bash
# pelmo reg which: the server a 32- and a 64-bit client get under Windows'
# rules from small exports (the machine's two views, the user's classes over
# the machine's, several files, a 32-bit system), and its refusals.
# Usage: reg_which_test.sh PATH/TO/pelmo (PELMO_TOOL_WINDOWS=1 for pelmo.exe)
. "$(dirname "$0")/../support/check.sh"
pelmo=$1
clsid='{5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F}'
other='{0D3C5F7A-2B91-4E68-A4C0-5E17B9F3D822}'

reg() {  # reg FILE LINE...: a .reg file as `reg export` writes it (UTF-16LE, CR LF)
  local file=$1
  shift
  printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' "$@" | iconv -f UTF-8 -t UTF-16 > "$work/$file"
}
# The machine: the ProgID in HKEY_CLASSES_ROOT (as a 64-bit export names the
# machine's classes), the class in both views.
reg machine.reg "[HKEY_CLASSES_ROOT\\ToolBand.PelmoBtn\\CLSID]" "@=\"$clsid\"" '' \
  "[HKEY_CLASSES_ROOT\\ToolBand.PelmoBtn.1\\CLSID]" "@=\"$clsid\"" '' \
  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\$clsid\\InprocServer32]" '@="C:\\x64\\PelmoHelper.dll"' '' \
  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Wow6432Node\\CLSID\\$clsid\\InprocServer32]" '@="C:\\x86\\PelmoHelper.dll"'
# A user's 64-bit registration beside it; a user's ProgID naming another class.
reg user.reg "[HKEY_CURRENT_USER\\Software\\Classes\\CLSID\\$clsid\\InprocServer32]" '@="C:\\Users\\u\\PelmoHelper.dll"'
reg user-progid.reg "[HKEY_CURRENT_USER\\Software\\Classes\\ToolBand.PelmoBtn\\CLSID]" "@=\"$other\"" '' \
  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\$other\\InprocServer32]" '@="C:\\other.dll"'
# A user's class key without a server hides the machine's key of that class.
reg user-empty.reg "[HKEY_CURRENT_USER\\Software\\Classes\\Wow6432Node\\CLSID\\$clsid]" '@="PelmoBtn Class"'
# A 32-bit system's one view, and a ProgID found through CurVer.
reg x86-system.reg "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\ToolBand.PelmoBtn\\CurVer]" '@="ToolBand.PelmoBtn.1"' '' \
  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\ToolBand.PelmoBtn.1\\CLSID]" "@=\"$clsid\"" '' \
  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\$clsid\\InprocServer32]" '@="C:\\Program Files\\PelmoHelper.dll"'

x86="class $clsid
server C:\\x86\\PelmoHelper.dll
"
x64="class $clsid
server C:\\x64\\PelmoHelper.dll
"
expect machine-32 0 "$x86" '' -- "$pelmo" reg which ToolBand.PelmoBtn --bitness 32 "$work/machine.reg"
expect machine-64 0 "$x64" '' -- "$pelmo" reg which ToolBand.PelmoBtn --bitness 64 --system 64 "$work/machine.reg"
expect any-case 0 "$x86" '' -- "$pelmo" reg which toolband.PELMOBTN.1 --bitness=32 "$work/machine.reg"
expect by-clsid 0 "class {5e0c2a94-b7d1-4f63-8a2e-c149d7306b5f}
server C:\\x64\\PelmoHelper.dll
" '' -- "$pelmo" reg which '{5e0c2a94-b7d1-4f63-8a2e-c149d7306b5f}' --bitness 64 "$work/machine.reg"
expect stdin 0 "$x86" '' -- "$pelmo" reg which ToolBand.PelmoBtn --bitness 32 - < "$work/machine.reg"
expect user-first-64 0 "class $clsid
server C:\\Users\\u\\PelmoHelper.dll
" '' -- "$pelmo" reg which ToolBand.PelmoBtn --bitness 64 "$work/machine.reg" "$work/user.reg"
expect user-other-view-32 0 "$x86" '' -- "$pelmo" reg which ToolBand.PelmoBtn --bitness 32 "$work/user.reg" "$work/machine.reg"
expect user-progid 0 "class $other
server C:\\other.dll
" '' -- "$pelmo" reg which ToolBand.PelmoBtn --bitness 64 "$work/machine.reg" "$work/user-progid.reg"
expect user-hides 1 "class $clsid
no server
" '' -- "$pelmo" reg which ToolBand.PelmoBtn --bitness 32 "$work/machine.reg" "$work/user-empty.reg"
expect user-hides-own-view-only 0 "$x64" '' -- "$pelmo" reg which ToolBand.PelmoBtn --bitness 64 "$work/machine.reg" "$work/user-empty.reg"
expect x86-system 0 "class $clsid
server C:\\Program Files\\PelmoHelper.dll
" '' -- "$pelmo" reg which ToolBand.PelmoBtn --bitness 32 --system 32 "$work/x86-system.reg"
expect x86-system-machine-export 0 "$x64" '' -- "$pelmo" reg which ToolBand.PelmoBtn --bitness 32 --system 32 "$work/machine.reg"
expect unknown 1 'no server
' '' -- "$pelmo" reg which Pelmo.NoSuchName --bitness 64 "$work/machine.reg"
expect help 0 '~usage: pelmo reg which NAME *' '' -- "$pelmo" reg which --help

# Usage errors: the reason, then where the help is.
see='see pelmo reg which --help'
expect no-bitness 2 '' "pelmo reg which: --bitness 32|64 is missing
$see
" -- "$pelmo" reg which ToolBand.PelmoBtn "$work/machine.reg"
expect no-name 2 '' "pelmo reg which: NAME is missing
$see
" -- "$pelmo" reg which --bitness 32
expect bad-bitness 2 '' "pelmo reg which: --bitness takes 32 or 64
$see
" -- "$pelmo" reg which ToolBand.PelmoBtn --bitness 48 "$work/machine.reg"
expect 64-on-32 2 '' "pelmo reg which: a 32-bit Windows has no 64-bit clients
$see
" -- "$pelmo" reg which ToolBand.PelmoBtn --bitness 64 --system 32 "$work/machine.reg"
expect unreadable 2 '' "~pelmo reg which: cannot read '$work/missing.reg': *" -- \
  "$pelmo" reg which ToolBand.PelmoBtn --bitness 32 "$work/machine.reg" "$work/missing.reg"
printf 'not a registry file\n' > "$work/text.reg"
expect not-reg 2 '' "~pelmo reg which: $work/text.reg: *" -- "$pelmo" reg which ToolBand.PelmoBtn --bitness 32 "$work/text.reg"
if [[ -n ${PELMO_TOOL_WINDOWS:-} ]]; then
  # pelmo.exe without files reads the live registry (here wine's prefix).
  expect live 1 'no server
' '' -- "$pelmo" reg which Pelmo.NoSuchName --bitness 32
else
  expect no-live-registry 2 '' 'pelmo reg which: no FILE given, and this build reads no live registry
' -- "$pelmo" reg which ToolBand.PelmoBtn --bitness 32
fi
finish
