#!/usr/bin/env bash
# Both builds of the module side by side in one 64-bit (WoW64) prefix: the
# 64-bit regsvr32 registers the 64-bit DLL in the 64-bit registry view, the
# 32-bit regsvr32 (syswow64) the 32-bit DLL in the 32-bit view, each with its
# own server path and type library entry; a client of each bitness creates the
# button by ProgID and gets the DLL of its own bitness, sites it, clicks and
# reads the box back; registering twice changes nothing; unregistering one
# leaves the other registered and working.
# Usage: side_by_side_test.sh X64_BIN_DIR X86_BIN_DIR PREFIX (a prefix named wine64)
set -uo pipefail
here=$(dirname "$(realpath "$0")")
x64_bin=$1
x86_bin=$2
prefix=$(realpath -m "$3")
for bin in "$x64_bin" "$x86_bin"; do
  for file in PelmoHelper.dll pelmo_demo.exe; do
    [[ -f $bin/$file ]] || { echo "missing $bin/$file (build the windows and windows-x64 presets)"; exit 1; }
  done
done
"$here/../../scripts/wine-prefix.sh" "$prefix"
. "$here/../../scripts/wine-env.sh" "$prefix"
[[ $WINEARCH == win64 ]] || { echo "$prefix is no 64-bit prefix"; exit 1; }

clsid='{5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F}'
libid='{A2D47F18-3C96-4B0E-9D51-68E0B4C7F2A3}'
folder='C:\pelmo side by side'
scratch=$prefix/drive_c/pelmo\ side\ by\ side
rm -rf "$scratch"
for arch in x64 x86; do
  mkdir -p "$scratch/$arch"
  bin=$x64_bin; [[ $arch == x86 ]] && bin=$x86_bin
  cp "$bin/PelmoHelper.dll" "$bin/pelmo_demo.exe" "$scratch/$arch/"
done

failures=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then echo "ok:     $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}
# regsvr32 of the given bitness on the given build's DLL.
regsvr() {  # regsvr x64|x86 [/u]
  local system=system32
  [[ $1 == x86 ]] && system=syswow64
  wine "C:\\windows\\$system\\regsvr32.exe" /s ${2:-} "$folder\\$1\\PelmoHelper.dll"
}
# A key's default value in one registry view, or nothing when the key is missing.
default_value() {  # default_value 64|32 KEY
  wine reg query "$2" /ve "/reg:$1" 2>/dev/null | tr -d '\r' |
    awk '/REG_SZ/ { sub(/^.*REG_SZ[ \t]*/, ""); print; exit }'
}
# Everything both registrations write, in both views, but the type library's
# help folder: one value for both, which the platform's type library
# registration sets to the folder of the build registered last.
state() {
  local view key
  for view in 64 32; do
    for key in "HKCR\\CLSID\\$clsid" "HKCR\\ToolBand.PelmoBtn" "HKCR\\ToolBand.PelmoBtn.1" "HKCR\\TypeLib\\$libid"; do
      echo "[$view] $key"
      wine reg query "$key" /s "/reg:$view" 2>/dev/null | tr -d '\r' | awk '/\\HELPDIR$/ { skip = 2 } skip > 0 { skip--; next } { print }'
    done
  done
}
help_folder_is() {  # help_folder_is x64|x86
  [[ $(default_value 64 "HKCR\\TypeLib\\$libid\\1.0\\HELPDIR") == "$folder\\$1\\" ]]
}
# The server and type library a view holds name the given build's folder.
registered() {  # registered 64|32 x64|x86
  local server platform=win64
  [[ $1 == 32 ]] && platform=win32
  server=$(default_value "$1" "HKCR\\CLSID\\$clsid\\InprocServer32")
  # The server's short (8.3) path: C:\PELM~...\<arch>\PELM~....DLL.
  [[ $server == "C:\\"*"\\$2\\PELM~"*".DLL" || $server == "$folder\\$2\\PelmoHelper.dll" ]] &&
    [[ $(default_value 64 "HKCR\\TypeLib\\$libid\\1.0\\0\\$platform") == "$folder\\$2\\PelmoHelper.dll" ]]
}
unregistered() {  # unregistered 64|32
  local platform=win64
  [[ $1 == 32 ]] && platform=win32
  ! wine reg query "HKCR\\CLSID\\$clsid" "/reg:$1" >/dev/null 2>&1 &&
    ! wine reg query "HKCR\\TypeLib\\$libid\\1.0\\0\\$platform" "/reg:64" >/dev/null 2>&1
}
# A fresh client process of the given bitness: creates the button by ProgID,
# loads the DLL of its own bitness from its own folder, sites it, clicks, and
# reads the English box back.
client_works() {  # client_works x64|x86
  local out
  out=$(wine "$folder\\$1\\pelmo_demo.exe" --hold 0 2>/dev/null | tr -d '\r')
  grep -Fq "demo: host program $folder\\$1\\pelmo_demo.exe ($1)" <<<"$out" &&
    grep -Eq "^demo: its module C:\\\\.*\\\\$1\\\\(PELM~[^\\]*\\.DLL|PelmoHelper\\.dll) \\($1\\)\$" <<<"$out" &&
    grep -Fq "text:    If you see this message, you have disabled the helper object of the plugin!" <<<"$out" &&
    grep -Fq "(the browser window)" <<<"$out" &&
    grep -Fxq "demo: done" <<<"$out"
}
client_fails() { ! client_works "$1"; }
nothing_left() {
  local view
  for view in 64 32; do
    wine reg query "HKCR\\CLSID\\$clsid" "/reg:$view" >/dev/null 2>&1 && return 1
    wine reg query "HKCR\\ToolBand.PelmoBtn" "/reg:$view" >/dev/null 2>&1 && return 1
    wine reg query "HKCR\\ToolBand.PelmoBtn.1" "/reg:$view" >/dev/null 2>&1 && return 1
  done
  ! wine reg query "HKCR\\TypeLib\\$libid" /reg:64 >/dev/null 2>&1
}
cleanup() {
  regsvr x64 /u >/dev/null 2>&1
  regsvr x86 /u >/dev/null 2>&1
  rm -rf "$scratch"
}
trap cleanup EXIT

check "nothing registered to begin with" nothing_left
check "64-bit regsvr32 registers the x64 DLL" regsvr x64
check "32-bit regsvr32 registers the x86 DLL" regsvr x86
check "the 64-bit view names the x64 DLL and its win64 type library" registered 64 x64
check "the 32-bit view names the x86 DLL and its win32 type library" registered 32 x86
check "a 64-bit client gets the x64 DLL by ProgID, sites it and clicks" client_works x64
check "a 32-bit client gets the x86 DLL by ProgID, sites it and clicks" client_works x86

before=$(state)
check "registering the x64 DLL again succeeds" regsvr x64
check "registering the x86 DLL again succeeds" regsvr x86
after=$(state)
check "registering twice changes nothing" test "$before" == "$after"
[[ $before == "$after" ]] || diff <(echo "$before") <(echo "$after")

for gone in x64 x86; do
  stays=x86; gone_view=64; stays_view=32
  [[ $gone == x86 ]] && { stays=x64; gone_view=32; stays_view=64; }
  check "unregistering the $gone DLL succeeds" regsvr "$gone" /u
  check "its view no longer holds the class nor its type library entry" unregistered "$gone_view"
  check "the $stays registration is intact" registered "$stays_view" "$stays"
  check "a $stays client still works" client_works "$stays"
  check "a $gone client no longer gets a server" client_fails "$gone"
  check "registering the $gone DLL again succeeds" regsvr "$gone"
  now=$(state)
  check "and both registrations are as before" test "$before" == "$now"
  check "the type library's help folder is the $gone build's, registered last" help_folder_is "$gone"
  [[ $before == "$now" ]] || diff <(echo "$before") <(echo "$now")
done
check "unregistering both" regsvr x64 /u
check "unregistering both" regsvr x86 /u
check "leaves nothing of either" nothing_left

echo "$failures failed"
(( failures == 0 ))
