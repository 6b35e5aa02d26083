#!/usr/bin/env bash
# Both builds of the module side by side in one 64-bit (WoW64) prefix: the
# 64-bit regsvr32 registers the 64-bit DLL in the 64-bit registry view, the
# 32-bit regsvr32 (syswow64) the 32-bit DLL in the 32-bit view, each with its
# own server path and type library entry; a client of each bitness creates the
# button by ProgID and gets the DLL of its own bitness, sites it, clicks and
# reads the box back; registering twice changes nothing; unregistering either
# one, in either order, leaves exactly what the other one writes alone (its
# type library entries and interface keys included) and that one working.
# Then a per-user registration (regsvr32 /n /i:user) of each bitness beside a
# machine registration of the other: the machine's classes untouched, the
# user's classes as before once it is removed, the machine's one working.
# Usage: side_by_side_test.sh X64_BIN_DIR X86_BIN_DIR PREFIX (a prefix named
# wine64..., made afresh for each run: the user's classes as a new user has them)
# Registry listings by the 64-bit build's own pelmo.exe (its pelmo-under-wine).
here=$(dirname "$(realpath "$0")")
. "$here/../support/check.sh"
x64_bin=$1
x86_bin=$2
prefix=$(realpath -m "$3")
pelmo=$x64_bin/pelmo-under-wine
for bin in "$x64_bin" "$x86_bin"; do
  for file in PelmoHelper.dll pelmo_demo.exe; do
    [[ -f $bin/$file ]] || { echo "missing $bin/$file (build the windows and windows-x64 presets)"; exit 1; }
  done
done
[[ -x $pelmo ]] || { echo "missing $pelmo (build the windows-x64 preset)"; exit 1; }
rm -rf "$prefix"
"$here/../../scripts/wine-prefix.sh" "$prefix"
. "$here/../../scripts/wine-env.sh" "$prefix"
[[ $WINEARCH == win64 ]] || { echo "$prefix is no 64-bit prefix"; exit 1; }

# clsid, libid and iid as the IDL names them (cmake/identity.cmake).
. "$x64_bin/../identity/identity.sh"
classes='HKEY_LOCAL_MACHINE\Software\Classes'
folder='C:\pelmo side by side'
scratch=$prefix/drive_c/pelmo\ side\ by\ side
rm -rf "$scratch"
for arch in x64 x86; do
  mkdir -p "$scratch/$arch"
  bin=$x64_bin; [[ $arch == x86 ]] && bin=$x86_bin
  cp "$bin/PelmoHelper.dll" "$bin/pelmo_demo.exe" "$scratch/$arch/"
done

# regsvr32 of the given bitness on the given build's DLL.
regsvr() {  # regsvr x64|x86 [OPTION...]
  local system=system32 arch=$1
  [[ $arch == x86 ]] && system=syswow64
  shift
  "$(wine_loader "$arch")" "C:\\windows\\$system\\regsvr32.exe" /s "$@" "$folder\\$arch\\PelmoHelper.dll"
}
# A key's default value in one registry view, or nothing when the key is missing.
default_value() {  # default_value 64|32 KEY
  wine reg query "$2" /ve "/reg:$1" 2>/dev/null | tr -d '\r' |
    awk '/REG_SZ/ { sub(/^.*REG_SZ[ \t]*/, ""); print; exit }'
}
# A key's subtree as one registry view shows it, one canonical line per key and
# value (pelmo reg show), each line led by the view; nothing when it is missing.
listing() {  # listing 64|32 KEY [pelmo reg show OPTION...]
  local view=$1 key=$2
  shift 2
  wine reg export "$key" 'C:\pelmo side by side\listing.reg' "/reg:$view" /y >/dev/null 2>&1 || return 0
  "$pelmo" reg show "$@" "$scratch/listing.reg" | sed "s/^/[$view] /"
}
# Everything the machine registrations write, in both views, but the type
# library's help folder: one value for both, which the platform's type library
# registration sets to the folder of the build registered last.
state() {
  local view key
  for view in 64 32; do
    for key in "CLSID\\$clsid" ToolBand.PelmoBtn ToolBand.PelmoBtn.1 "TypeLib\\$libid" "Interface\\$iid"; do
      listing "$view" "$classes\\$key" --exclude "$classes\\TypeLib\\$libid\\1.0\\HELPDIR"
    done
  done
}
# The current user's classes, whole, in both views.
user_classes() {
  listing 64 'HKEY_CURRENT_USER\Software\Classes'
  listing 32 'HKEY_CURRENT_USER\Software\Classes'
}
same() {  # same DESCRIPTION EXPECTED ACTUAL: a check that shows the difference
  check "$1" test "$2" == "$3"
  [[ $2 == "$3" ]] || diff <(echo "$2") <(echo "$3") | head -20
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
  out=$("$(wine_loader "$1")" "$folder\\$1\\pelmo_demo.exe" --hold 0 2>/dev/null | tr -d '\r')
  grep -Fq "demo: host program $folder\\$1\\pelmo_demo.exe ($1)" <<<"$out" &&
    grep -Eq "^demo: its module C:\\\\.*\\\\$1\\\\(PELM~[^\\]*\\.DLL|PelmoHelper\\.dll) \\($1\\)\$" <<<"$out" &&
    grep -Fq "text:    If you see this message, you have disabled the helper object of the plugin!" <<<"$out" &&
    grep -Fq "(the browser window)" <<<"$out" &&
    grep -Fxq "demo: done" <<<"$out"
}
client_fails() { ! client_works "$1"; }
nothing_left() { [[ -z $(state) ]]; }
# The prefix is made afresh by the next run anyway: it goes when every check
# passed (1.3 GB), and stays for a look after a failure.
cleanup() {
  for arch in x64 x86; do
    regsvr "$arch" /u >/dev/null 2>&1
    regsvr "$arch" /u /n /i:user >/dev/null 2>&1
  done
  rm -rf "$scratch"
  remove_work
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  (( failures == 0 )) && rm -rf "$prefix"
}
trap cleanup EXIT

check "nothing registered to begin with" nothing_left
# What each build writes alone: what stays of both once the other is removed.
declare -A alone
for arch in x64 x86; do
  check "the $arch DLL registers alone" regsvr "$arch"
  alone[$arch]=$(state)
  check "and its client works" client_works "$arch"
  check "and unregisters, leaving nothing" regsvr "$arch" /u
  check "of it" nothing_left
done
check "the x64 DLL alone writes its type library's interface keys in both views" \
  grep -Fq "[32] [$classes\\Interface\\$iid]" <<<"${alone[x64]}"
check "the x86 DLL alone too" grep -Fq "[64] [$classes\\Interface\\$iid]" <<<"${alone[x86]}"

check "64-bit regsvr32 registers the x64 DLL" regsvr x64
check "32-bit regsvr32 registers the x86 DLL" regsvr x86
check "the 64-bit view names the x64 DLL and its win64 type library" registered 64 x64
check "the 32-bit view names the x86 DLL and its win32 type library" registered 32 x86
check "a 64-bit client gets the x64 DLL by ProgID, sites it and clicks" client_works x64
check "a 32-bit client gets the x86 DLL by ProgID, sites it and clicks" client_works x86

before=$(state)
check "registering the x64 DLL again succeeds" regsvr x64
check "registering the x86 DLL again succeeds" regsvr x86
same "registering twice changes nothing" "$before" "$(state)"

for gone in x64 x86; do
  stays=x86; gone_view=64; stays_view=32
  [[ $gone == x86 ]] && { stays=x64; gone_view=32; stays_view=64; }
  check "unregistering the $gone DLL succeeds" regsvr "$gone" /u
  check "its view no longer holds the class nor its type library entry" unregistered "$gone_view"
  check "the $stays registration is intact" registered "$stays_view" "$stays"
  same "what is left is what the $stays DLL writes alone, type library and interface keys included" \
    "${alone[$stays]}" "$(state)"
  check "a $stays client still works" client_works "$stays"
  check "a $gone client no longer gets a server" client_fails "$gone"
  check "registering the $gone DLL again succeeds" regsvr "$gone"
  same "and both registrations are as before" "$before" "$(state)"
  check "the type library's help folder is the $gone build's, registered last" help_folder_is "$gone"
done
check "unregistering both" regsvr x64 /u
check "unregistering both" regsvr x86 /u
check "leaves nothing of either" nothing_left

# Per user beside the machine's registration of the other bitness.
for user in x86 x64; do
  machine=x64
  [[ $user == x64 ]] && machine=x86
  check "the $machine DLL registers for the machine" regsvr "$machine"
  machine_before=$(state)
  user_before=$(user_classes)
  check "regsvr32 /n /i:user registers the $user DLL for the user" regsvr "$user" /n /i:user
  check "which writes the user's classes" test "$(user_classes)" != "$user_before"
  check "the user's classes name the $user DLL" grep -Fq "${folder//\\/\\\\}\\\\$user\\\\PelmoHelper.dll" <<<"$(user_classes)"
  same "and leaves the machine's classes untouched" "$machine_before" "$(state)"
  check "the $machine client works" client_works "$machine"
  check "regsvr32 /u /n /i:user removes it" regsvr "$user" /u /n /i:user
  same "the user's classes are as before" "$user_before" "$(user_classes)"
  same "the machine's classes are untouched" "$machine_before" "$(state)"
  check "the $machine client still works" client_works "$machine"
  check "the $machine DLL unregisters" regsvr "$machine" /u
  check "leaving nothing" nothing_left
done

finish
