#!/usr/bin/env bash
# The installer package of one architecture under wine's msiexec, in 64-bit
# scratch prefixes of its own (both registry views): the installed registry
# equals what regsvr32 of the installed file writes in a second clean prefix;
# a fresh process of the package's bitness creates the button by ProgID, sites
# it and clicks; install again, repair, uninstall (both views byte-equal to
# before); an older then a newer version; a broken script makes no package.
# Needs a display (run under scripts/with-display.sh) and build/host's pelmo.
# Usage: msi_package_test.sh x86|x64 SOURCE_DIR BUILD_DIR
set -uo pipefail
arch=$1
source_dir=$(realpath "$2")
build_dir=$(realpath "$3")
bin=$build_dir/bin
work=$build_dir/package-test
clsid='{5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F}'
libid='{A2D47F18-3C96-4B0E-9D51-68E0B4C7F2A3}'
iid='{9F31C6E2-4A07-4D8B-B5F9-0E72A1D83C46}'
if [[ $arch == x86 ]]; then
  view=32 folder='Program Files (x86)' regsvr32='C:\windows\syswow64\regsvr32.exe'
else
  view=64 folder='Program Files' regsvr32='C:\windows\system32\regsvr32.exe'
fi
installed_rel="drive_c/$folder/PelmoHelper/PelmoHelper.dll"
installed_win="C:\\$folder\\PelmoHelper\\PelmoHelper.dll"
failures=0
fail() { echo "FAIL $arch: $*"; failures=$((failures + 1)); }

export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINESERVER
prefixes=()
cleanup() {
  for p in "${prefixes[@]}"; do WINEPREFIX=$p wineserver -k 2>/dev/null; WINEPREFIX=$p wineserver -w 2>/dev/null; done
  # Kept after a failure, to look at.
  (( failures > 0 )) || rm -rf "${prefixes[@]}"
}
trap cleanup EXIT

# One pristine 64-bit prefix for both architectures' tests, created once by
# scripts/wine-prefix.sh (64-bit by its name); each run starts from copies
# of it: the registry files copied, everything else linked (wine never writes
# those).
base=$source_dir/build/package/wine64-test-base
mkdir -p "$work"
"$source_dir/scripts/wine-prefix.sh" "$base"
fresh_prefix() {  # fresh_prefix NAME: prints its path
  local p=$work/$arch-prefix-$1
  rm -rf "$p"
  cp -al "$base" "$p" && rm -f "$p"/*.reg && cp "$base"/*.reg "$p"/
  echo "$p"
}
in_prefix() { local p=$1; shift; WINEPREFIX=$p "$@"; }

# The keys registration writes, exported from both views; and the whole class
# trees of both views plus the per-user classes.
export_classes() {  # export_classes PREFIX OUT_DIR [ROOT]
  local p=$1 out=$2 root=${3:-HKLM} key v file
  mkdir -p "$out"
  for key in "CLSID\\$clsid" ToolBand.PelmoBtn ToolBand.PelmoBtn.1 "TypeLib\\$libid" "Interface\\$iid"; do
    for v in 32 64; do
      file=$out/${key//\\/_}.v$v.reg
      in_prefix "$p" wine reg export "$root\\Software\\Classes\\$key" "Z:$(tr / '\\' <<<"$file")" /y /reg:$v \
        >/dev/null 2>&1 || echo missing | iconv -t UTF-16 > "$file"
    done
  done
}
export_views() {  # export_views PREFIX OUT_DIR
  local p=$1 out=$2
  mkdir -p "$out"
  in_prefix "$p" wine reg export 'HKLM\Software\Classes' "Z:$(tr / '\\' <<<"$out/classes32.reg")" /y /reg:32 >/dev/null 2>&1
  in_prefix "$p" wine reg export 'HKLM\Software\Classes' "Z:$(tr / '\\' <<<"$out/classes64.reg")" /y /reg:64 >/dev/null 2>&1
  in_prefix "$p" wine reg export 'HKCU\Software\Classes' "Z:$(tr / '\\' <<<"$out/user.reg")" /y >/dev/null 2>&1 ||
    echo none > "$out/user.reg"
}
# Exports as UTF-8, without HKLM\Software\Classes\Installer: the installer's
# own bookkeeping (Windows keeps those keys once anything was installed; wine
# creates them at the first installation and leaves them empty).
readable() {
  iconv -f UTF-16 -t UTF-8 "$1" 2>/dev/null | tr -d '\r' |
    awk '/^\[/ { skip = index($0, "[HKEY_LOCAL_MACHINE\\Software\\Classes\\Installer") == 1 } !skip'
}
same_dir() {  # same_dir DIR DIR [FILE TO PASS OVER]
  local f
  for f in "$1"/*.reg; do
    [[ ${f##*/} != "${3:-}" ]] || continue
    cmp -s <(readable "$f") <(readable "$2/${f##*/}") || { diff <(readable "$f") <(readable "$2/${f##*/}") | head -20; return 1; }
  done
}
msiexec() {  # msiexec PREFIX ARGS...: its exit code
  local p=$1; shift
  in_prefix "$p" wine msiexec "$@"
}
products() {  # how many products named like ours the prefix lists, in both views
  local v
  for v in 32 64; do
    in_prefix "$1" wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s /reg:$v 2>/dev/null
  done | grep -c 'DisplayName.*PelmoHelper Module'
}

package=$work/PelmoHelper-$arch.msi
if ! "$source_dir/scripts/package.sh" --no-build --arch "$arch" --out "$package" >"$work/package-$arch.log" 2>&1; then
  cat "$work/package-$arch.log"
  fail "package.sh did not build the package"
  exit 1
fi
dll=$(cat "$bin/PelmoHelper.dll" | sha256sum)

# Self-registration of the same file at the same path in a clean prefix: the reference.
selfreg=$(fresh_prefix selfreg)
prefixes+=("$selfreg")
mkdir -p "$selfreg/drive_c/$folder/PelmoHelper"
cp "$bin/PelmoHelper.dll" "$selfreg/$installed_rel"
in_prefix "$selfreg" wine "$regsvr32" /s "$installed_win" || fail "regsvr32 of the installed path failed"
export_classes "$selfreg" "$work/$arch-selfreg"
readable "$work/$arch-selfreg/CLSID_$clsid.v$view.reg" | grep -q '^\[.*\\InprocServer32\]$' ||
  fail "self-registration wrote no class in the $view-bit view"
# The platform's RegisterTypeLib writes the Interface keys into the other
# view as well, the same there; a package's Registry table writes its own
# architecture's view only.
other=$(( view == 32 ? 64 : 32 ))
other_interface=Interface_$iid.v$other.reg
cmp -s <(readable "$work/$arch-selfreg/$other_interface") <(readable "$work/$arch-selfreg/Interface_$iid.v$view.reg") ||
  fail "self-registration's Interface keys differ between the views"

# Per-user self-registration (regsvr32 /n /i:user, DllInstall): the same keys
# under the user's classes, nothing under HKLM changed; removal takes them all.
peruser=$(fresh_prefix peruser)
prefixes+=("$peruser")
mkdir -p "$peruser/drive_c/$folder/PelmoHelper"
cp "$bin/PelmoHelper.dll" "$peruser/$installed_rel"
export_machine() {  # export_machine PREFIX OUT_DIR: all of HKLM, both views
  mkdir -p "$2"
  for v in 32 64; do
    in_prefix "$1" wine reg export HKLM "Z:$(tr / '\\' <<<"$2/hklm$v.reg")" /y /reg:$v >/dev/null 2>&1
  done
}
export_machine "$peruser" "$work/$arch-peruser-before"
in_prefix "$peruser" wine "$regsvr32" /s /n /i:user "$installed_win" || fail "regsvr32 /n /i:user failed"
export_machine "$peruser" "$work/$arch-peruser-machine"
# Wine's RegisterTypeLibForUser registers for the machine (a listed deviation):
# the user's classes stand in for HKEY_CLASSES_ROOT meanwhile, but the
# Interface keys it copies into the other view still reach HKLM. Exactly
# those keys with self-registration's values, whatever the view calls their
# path, and nothing else.
for v in 32 64; do
  added=$(diff <(readable "$work/$arch-peruser-before/hklm$v.reg") <(readable "$work/$arch-peruser-machine/hklm$v.reg") |
    grep -v '^[0-9]' | sed -n 's/^> //p')
  grep -q '^< ' < <(diff <(readable "$work/$arch-peruser-before/hklm$v.reg") \
    <(readable "$work/$arch-peruser-machine/hklm$v.reg")) && fail "per-user registration removed something from HKLM"
  if grep '^\[' <<<"$added" | grep -qvF "\\Interface\\$iid"; then
    fail "per-user registration changed HKLM ($v-bit view) beyond the Interface keys"
  fi
  if [[ -n $(comm -23 <(grep -v -e '^\[' -e '^$' <<<"$added" | sort -u) \
               <(readable "$work/$arch-selfreg/$other_interface" | sort -u)) ]]; then
    fail "per-user registration wrote other values into HKLM ($v-bit view)"
  fi
done
# The user's classes as the module's own view shows them (wine keeps one
# HKCU\Software\Classes\CLSID for both views).
export_classes "$peruser" "$work/$arch-peruser" HKCU
for f in "$work/$arch-selfreg"/*.v$view.reg; do
  cmp -s <(readable "$f" | sed 's/^\[HKEY_LOCAL_MACHINE\\Software\\Classes\\/[HKEY_CURRENT_USER\\Software\\Classes\\/') \
    <(readable "$work/$arch-peruser/${f##*/}") || fail "per-user ${f##*/} differs from self-registration's"
done
in_prefix "$peruser" wine "$regsvr32" /s /u /n /i:user "$installed_win" || fail "regsvr32 /u /n /i:user failed"
export_classes "$peruser" "$work/$arch-peruser-removed" HKCU
for f in "$work/$arch-peruser-removed"/*.reg; do
  [[ $(readable "$f") == missing ]] || fail "per-user removal left ${f##*/}"
done

# Install: the file in its Program Files folder, the keys as self-registration's.
prefix=$(fresh_prefix install)
prefixes+=("$prefix")
export_views "$prefix" "$work/$arch-before"
msiexec "$prefix" /i "$(tr / '\\' <<<"Z:$package")" /qn || fail "msiexec /i failed ($?)"
[[ -f $prefix/$installed_rel ]] || fail "no $installed_win after installation"
[[ $(cat "$prefix/$installed_rel" 2>/dev/null | sha256sum) == "$dll" ]] || fail "the installed file is not the built one"
export_classes "$prefix" "$work/$arch-installed"
if ! same_dir "$work/$arch-selfreg" "$work/$arch-installed" "$other_interface"; then
  fail "the installed keys differ from self-registration's"
fi

# A fresh process of the package's bitness uses the button.
demo=$(in_prefix "$prefix" wine "$bin/pelmo_demo.exe" --hold 0 2>&1)
# Under heavy load wine was seen to fail the stand-in's own window once (the
# display, not the button): only then is the stand-in run once more.
if grep -q 'the display is not usable' <<<"$demo"; then
  echo "note: the stand-in had no window ($(grep -o 'error [0-9]*' <<<"$demo")); running it once more"
  sleep 2
  demo=$(in_prefix "$prefix" wine "$bin/pelmo_demo.exe" --hold 0 2>&1)
fi
grep -q 'the warning box is open' <<<"$demo" && grep -q '^demo: done' <<<"$demo" ||
  { fail "the button did not work after installation"; echo "$demo" | head -20; }

# Installing again and repairing change nothing.
msiexec "$prefix" /i "$(tr / '\\' <<<"Z:$package")" /qn || fail "installing again failed ($?)"
export_classes "$prefix" "$work/$arch-again"
same_dir "$work/$arch-installed" "$work/$arch-again" || fail "installing again changed the keys"
rm -f "$prefix/$installed_rel"
# Repair as /fa asks it (every file again, registry rewritten); wine's msiexec
# runs no /f repair (a listed deviation), so the same through its properties.
msiexec "$prefix" /i "$(tr / '\\' <<<"Z:$package")" REINSTALL=ALL REINSTALLMODE=amus /qn || fail "repair failed ($?)"
[[ $(cat "$prefix/$installed_rel" 2>/dev/null | sha256sum) == "$dll" ]] || fail "repair did not bring the file back"
export_classes "$prefix" "$work/$arch-repaired"
same_dir "$work/$arch-installed" "$work/$arch-repaired" || fail "repair changed the keys"

# Uninstall: the file gone, both views and the user's classes as before.
msiexec "$prefix" /x "$(tr / '\\' <<<"Z:$package")" /qn || fail "msiexec /x failed ($?)"
[[ ! -e $prefix/$installed_rel ]] || fail "the file stayed after uninstallation"
export_views "$prefix" "$work/$arch-after"
if ! same_dir "$work/$arch-before" "$work/$arch-after"; then
  fail "the registry differs from before installation"
fi

# An older version, then the newer one: one registration, the newer file.
old_dll=$work/PelmoHelper-old.dll
cp "$bin/PelmoHelper.dll" "$old_dll" && printf 'an older build' >> "$old_dll"
old_package=$work/PelmoHelper-$arch-old.msi
"$source_dir/scripts/package.sh" --no-build --arch "$arch" --version 0.9.0.0 --dll "$old_dll" --out "$old_package" \
  >>"$work/package-$arch.log" 2>&1 || fail "the older package did not build"
msiexec "$prefix" /i "$(tr / '\\' <<<"Z:$old_package")" /qn || fail "installing the older version failed ($?)"
[[ $(cat "$prefix/$installed_rel" | sha256sum) == $(sha256sum < "$old_dll") ]] || fail "the older file is not installed"
msiexec "$prefix" /i "$(tr / '\\' <<<"Z:$package")" /qn || fail "installing the newer version failed ($?)"
[[ $(cat "$prefix/$installed_rel" 2>/dev/null | sha256sum) == "$dll" ]] || fail "the newer file is not installed"
[[ $(products "$prefix") == 1 ]] || fail "not exactly one product registered after the upgrade ($(products "$prefix"))"
export_classes "$prefix" "$work/$arch-upgraded"
same_dir "$work/$arch-selfreg" "$work/$arch-upgraded" "$other_interface" || fail "the keys after the upgrade differ from self-registration's"
msiexec "$prefix" /x "$(tr / '\\' <<<"Z:$package")" /qn || fail "uninstalling the upgrade failed ($?)"
export_views "$prefix" "$work/$arch-after-upgrade"
same_dir "$work/$arch-before" "$work/$arch-after-upgrade" || fail "the registry differs from before after the upgrade's removal"

# MSI's formatter and the escapes: values, names and keys with brackets and
# braces (a CLSID, a property name, a doubled brace, a brace group holding a
# property, [~], a leading #) come out of a package exactly as the script writes
# them (compared as sorted lines: the two writers order keys differently).
printf '%s\r\n' "HKCR" "{" "  PelmoFormatterProbe = s '{5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F}'" "  {" \
  "    val Property = s '[ProgramFilesFolder]'" "    val Doubled = s '{{x}}'" "    val Group = s '{[INSTALLDIR]}'" \
  "    val Null = s 'a[~]b'" "    val Hash = s '#x'" "    val Unbalanced = s 'a}b{c]d['" "    val '[Name]' = s 'n'" \
  "    '[Key]' = s '[\\[]'" "    Number = d '4294967295'" "    Bytes = b '00FF10'" "  }" "}" > "$work/formatter.rgs"
formatter_package=$work/PelmoHelper-$arch-formatter.msi
"$source_dir/scripts/package.sh" --no-build --arch "$arch" --script "$work/formatter.rgs" --out "$formatter_package" \
  >>"$work/package-$arch.log" 2>&1 || fail "the formatter package did not build"
formatter=$(fresh_prefix formatter)
prefixes+=("$formatter")
msiexec "$formatter" /i "$(tr / '\\' <<<"Z:$formatter_package")" /qn || fail "installing the formatter package failed ($?)"
in_prefix "$formatter" wine reg export 'HKCR\PelmoFormatterProbe' "Z:$(tr / '\\' <<<"$work/$arch-formatter.reg")" /y >/dev/null 2>&1
cmp -s <(readable "$work/$arch-formatter.reg" | grep -v '^$' | sort) \
  <("$source_dir/build/host/bin/pelmo" regscript export "$work/formatter.rgs" | grep -v '^$' | sort) ||
  { fail "the formatter package wrote other keys or values than the script"
    diff <(readable "$work/$arch-formatter.reg" | grep -v '^$' | sort) \
      <("$source_dir/build/host/bin/pelmo" regscript export "$work/formatter.rgs" | grep -v '^$' | sort); }

# A broken script: the package command fails with the script's line:column and writes nothing.
printf 'HKCR\r\n{\r\n\tA = s '"'"'x\r\n}\r\n' > "$work/broken.rgs"
broken_package=$work/PelmoHelper-$arch-broken.msi
touch "$broken_package"
if "$source_dir/scripts/package.sh" --no-build --arch "$arch" --script "$work/broken.rgs" --out "$broken_package" \
  2>"$work/broken.err" >/dev/null; then
  fail "package.sh accepted a broken script"
fi
grep -q 'at 3:8: unclosed quote' "$work/broken.err" || { fail "no line:column for the broken script"; cat "$work/broken.err"; }
[[ ! -e $broken_package ]] || fail "a package was written for the broken script"

if (( failures > 0 )); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "msi package $arch: all checks passed"
