#!/usr/bin/env bash
# The installer packages under wine's msiexec, one scenario per run, each in
# fresh prefixes of its own (copies of one clean 64-bit and one clean 32-bit
# prefix). A 32-bit and a 64-bit client create the button by ProgID and report
# which DLL they got (its path and machine); registry states are compared as
# `pelmo reg show` lists them.
# Needs a display (run under scripts/with-display.sh) and build/host's pelmo.
# Usage: msi_package_test.sh build|SCENARIO SOURCE_DIR X64_BIN_DIR X86_BIN_DIR WORK_DIR
#   build     makes the packages the scenarios install (into WORK_DIR/packages)
#   SCENARIO  one of the names in the table at the end
. "$(dirname "$0")/../support/check.sh"
. "$(dirname "$0")/../../scripts/wine-loader.sh"
scenario=$1
source_dir=$(realpath "$2")
x64_bin=$(realpath "$3")
x86_bin=$(realpath "$4")
top=$(realpath -m "$5")
packages=$top/packages
pelmo=$x64_bin/pelmo-under-wine
# The class, interface and library ids, the version, the product's name and
# manufacturer, and installer_version (the installer version of a version
# block's A.B.C.D, as package.sh makes it), as the build has them.
. "$x64_bin/../identity/identity.sh"
# The versions of an older and a newer build than this one.
IFS=. read -r v_a v_b v_c v_d <<<"$version"
if (( v_d > 0 )); then older_version=$v_a.$v_b.$v_c.$((v_d - 1)); else older_version=$v_a.$v_b.$((v_c - 1)).999; fi
newer_version=$v_a.$v_b.$v_c.$((v_d + 1))
# Where each DLL lands, in a 64-bit prefix (x86 is the 32-bit one): the x64
# package's 32-bit DLL in a folder of its own (per user both Program Files
# folders are one), the x86 package's in PelmoHelper.
installed_x64='drive_c/Program Files/PelmoHelper/PelmoHelper.dll'
installed_x86='drive_c/Program Files (x86)/PelmoHelper/x86/PelmoHelper.dll'
installed_x86_alone='drive_c/Program Files (x86)/PelmoHelper/PelmoHelper.dll'
installed_x86_on_32='drive_c/Program Files/PelmoHelper/PelmoHelper.dll'

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINESERVER
prefixes=()
cleanup() {
  local p
  for p in "${prefixes[@]}"; do WINEPREFIX=$p wineserver -k 2>/dev/null; WINEPREFIX=$p wineserver -w 2>/dev/null; done
  # Kept after a failure, to look at.
  (( failures > 0 )) || rm -rf "${prefixes[@]}"
  remove_work
}
trap cleanup EXIT
win_path() { echo "Z:$(tr / '\\' <<<"$1")"; }

# The packages: the current ones (x64 twice: two builds of one version), an
# older and a newer x64, an older x86 made as releases before the x86 package
# refused 64-bit Windows were (its launch condition taken out), the formatter
# probe, and the broken script that makes none.
make_packages() {
  local log=$packages/package.log
  rm -rf "$packages"
  mkdir -p "$packages"
  build_one() {  # build_one NAME package.sh-ARGS...
    local name=$1; shift
    echo "== $name: package.sh $*" >>"$log"
    "$source_dir/scripts/package.sh" --no-build --out "$packages/$name.msi" "$@" >>"$log" 2>&1 ||
      { fail "package.sh did not build $name"; tail -20 "$log"; return 1; }
  }
  local current=(--dll "$x64_bin/PelmoHelper.dll" --dll32 "$x86_bin/PelmoHelper.dll")
  # Other builds of the DLLs: the same module with bytes appended, so that
  # the installed file tells which package it came from.
  for build in older newer; do
    for arch in x64 x86; do
      local bin=$x64_bin; [[ $arch == x86 ]] && bin=$x86_bin
      cp "$bin/PelmoHelper.dll" "$packages/PelmoHelper-$arch-$build.dll"
      printf 'the %s build' "$build" >> "$packages/PelmoHelper-$arch-$build.dll"
    done
  done
  build_one x64 --arch x64 "${current[@]}"
  build_one x64-rebuilt --arch x64 "${current[@]}"
  build_one x86 --arch x86 --dll "$x86_bin/PelmoHelper.dll"
  build_one x64-older --arch x64 --version "$older_version" \
    --dll "$packages/PelmoHelper-x64-older.dll" --dll32 "$packages/PelmoHelper-x86-older.dll"
  build_one x64-newer --arch x64 --version "$newer_version" \
    --dll "$packages/PelmoHelper-x64-newer.dll" --dll32 "$packages/PelmoHelper-x86-newer.dll"
  build_one x86-older --arch x86 --version "$older_version" --dll "$packages/PelmoHelper-x86-older.dll" &&
    msibuild "$packages/x86-older.msi" -q "DELETE FROM LaunchCondition WHERE Condition = 'Installed OR NOT VersionNT64'"
  formatter_script
  build_one formatter --arch x64 --script "$packages/formatter.rgs" "${current[@]}"

  # A broken script: the package command fails with the script's line:column
  # and leaves the package that was there as it was.
  printf 'HKCR\r\n{\r\n\tA = s '"'"'x\r\n}\r\n' > "$packages/broken.rgs"
  echo "an older package" > "$packages/broken.msi"
  expect broken-script 1 '~*' '~*at 3:8: unclosed quote*' -- \
    "$source_dir/scripts/package.sh" --no-build --arch x64 --script "$packages/broken.rgs" --out "$packages/broken.msi"
  check "the broken script leaves the older package as it was" grep -qx "an older package" "$packages/broken.msi"
  version_rows
  # Only the packages are left: no work folders, and no MsiFileHash rows
  # (Windows Installer's table is for unversioned files; the DLLs are versioned).
  check "no work folder is left" eval '[[ -z $(find "$packages" "$source_dir/build/package" -maxdepth 1 -name "*.work" -o -maxdepth 1 -name ".package.*") ]]'
  no_file_hashes() { ! msiinfo export "$packages/$1.msi" MsiFileHash 2>/dev/null | sed 1,3d | grep -q .; }
  check "the x64 package has no MsiFileHash rows" no_file_hashes x64
  check "nor the x86 package" no_file_hashes x86
  make_signed_packages
  # The 3-field installer version orders every build of the version block.
  check "the installer versions follow the version block" installer_versions_are \
    "$(installer_version "$older_version")" "$(installer_version "$version")" "$(installer_version "$newer_version")"
}
# Signed packages: a throwaway test CA and a code-signing certificate issued
# by it, made here (no key is ever checked in), its password only in
# PELMO_SIGN_PASSWORD. The signing tools run through stand-ins on PATH that
# write down their arguments, to show the password is never one of them.
make_signed_packages() {
  local signing=$packages/signing password
  mkdir -p "$signing/bin"
  password=$(openssl rand -hex 12)
  (cd "$signing" &&
    openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=PelmoHelper Test CA" \
      -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" &&
    openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/CN=PelmoHelper Test Signer/O=Zolva" &&
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' > signer.ext &&
    openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out signer.pem -days 2 -extfile signer.ext &&
    PELMO_SIGN_PASSWORD=$password openssl pkcs12 -export -out signer.pfx -inkey signer.key -in signer.pem \
      -certfile ca.pem -passout env:PELMO_SIGN_PASSWORD) >>"$packages/package.log" 2>&1 ||
    { fail "no test certificate"; return 1; }
  echo "$password" > "$signing/password"
  # The programs package.sh runs, directly or through sign.sh, also write
  # down whether they saw PELMO_SIGN_PASSWORD: only sign.sh may.
  local tool
  for tool in osslsigncode openssl wixl msibuild wine; do
    printf '#!/bin/sh\nprintf "%%s\\n" "$*" >> %q\n[ -z "${PELMO_SIGN_PASSWORD+set}" ] || echo %q >> %q\nexec %q "$@"\n' \
      "$signing/arguments" "$tool" "$signing/environment" "$(command -v $tool)" > "$signing/bin/$tool"
    chmod +x "$signing/bin/$tool"
  done
  local arch
  for arch in x64 x86; do
    echo "== $arch-signed" >>"$packages/package.log"
    PATH=$signing/bin:$PATH PELMO_SIGN_PASSWORD=$password "$source_dir/scripts/package.sh" --no-build --arch $arch \
      --sign-pfx "$signing/signer.pfx" --out "$packages/$arch-signed.msi" \
      --dll "$( [[ $arch == x64 ]] && echo "$x64_bin" || echo "$x86_bin")/PelmoHelper.dll" \
      ${x86_bin:+--dll32 "$x86_bin/PelmoHelper.dll"} > "$signing/$arch.out" 2>&1 ||
      { fail "package.sh did not build the signed $arch package"; cat "$signing/$arch.out"; }
  done
}
# --version: decimal fields (a leading zero is no octal), the installer's
# limits refused with one line before anything is made, the package that was
# there left as it was.
version_rows() {
  local row given want
  local rows=(
    "1.0.010.1|1.0.10001" "1.0.08.1|1.0.8001" "255.255.64.999|255.255.64999" "0001.0.0.1|1.0.1"
    "256.0.0.0|" "1.256.0.0|" "1.0.65.0|" "1.0.0.1000|" "1.0.99999999999999999999.1|"
  )
  for row in "${rows[@]}"; do
    IFS='|' read -r given want <<<"$row"
    echo "an older package" > "$packages/version.msi"
    if [[ -n $want ]]; then
      expect "version $given" 0 '~*' '' -- "$source_dir/scripts/package.sh" --no-build --arch x86 \
        --dll "$x86_bin/PelmoHelper.dll" --version "$given" --out "$packages/version.msi"
      check "version $given: installer version $want" test "$(product_property version ProductVersion)" == "$want"
    else
      expect "version $given" 1 '' "package.sh: version $given does not fit an installer version (decimal A.B.C.D, A, B <= 255, C <= 64, D <= 999)
" -- "$source_dir/scripts/package.sh" --no-build --arch x86 --dll "$x86_bin/PelmoHelper.dll" --version "$given" \
        --out "$packages/version.msi"
      check "version $given: the older package stays" grep -qx "an older package" "$packages/version.msi"
    fi
  done
}
installer_versions_are() {
  [[ $(product_property x64-older ProductVersion) == "$1" && $(product_property x64 ProductVersion) == "$2" &&
     $(product_property x64-newer ProductVersion) == "$3" ]]
}
product_property() { msiinfo export "$packages/$1.msi" Property | tr -d '\r' | awk -F'\t' -v p="$2" '$1 == p { print $2 }'; }

# MSI's formatter and the escapes: values, names and keys with brackets and
# braces (a CLSID, a property name, a doubled brace, a brace group holding a
# property, [~], a leading #) come out of a package exactly as the script writes
# them.
formatter_script() {
  printf '%s\r\n' "HKCR" "{" "  PelmoFormatterProbe = s '{5E0C2A94-B7D1-4F63-8A2E-C149D7306B5F}'" "  {" \
    "    val Property = s '[ProgramFilesFolder]'" "    val Doubled = s '{{x}}'" "    val Group = s '{[INSTALLDIR]}'" \
    "    val Null = s 'a[~]b'" "    val Hash = s '#x'" "    val Unbalanced = s 'a}b{c]d['" "    val '[Name]' = s 'n'" \
    "    '[Key]' = s '[\\[]'" "    Number = d '4294967295'" "    Bytes = b '00FF10'" "  }" "}" > "$packages/formatter.rgs"
}

# A fresh prefix: a copy of the clean one of its bitness, made once by
# scripts/wine-prefix.sh (its registry files copied, everything else linked:
# wine never writes those).
fresh_prefix() {  # fresh_prefix 64|32 NAME: prints its path
  local base=$source_dir/build/package/wine$1-test-base p=$top/$scenario-$2
  "$source_dir/scripts/wine-prefix.sh" "$base" || return 1
  rm -rf "$p"
  cp -al "$base" "$p" && rm -f "$p"/*.reg && cp "$base"/*.reg "$p"/
  echo "$p"
}
in_prefix() {  # in_prefix PREFIX COMMAND...
  local p=$1; shift
  WINEPREFIX=$p WINEARCH=$(cat "$p/.pelmo-arch") "$@"
}
new_prefix() {  # new_prefix 64|32 NAME: sets $prefix
  prefix=$(fresh_prefix "$1" "$2") || { fail "no $1-bit prefix"; return 1; }
  echo "win$1" > "$prefix/.pelmo-arch"
  prefixes+=("$prefix")
}
msiexec() {  # msiexec PREFIX ARGS...: its exit code; the log in $prefix/msiexec.log
  local p=$1; shift
  in_prefix "$p" wine msiexec "$@" /l*v "$(win_path "$p/msiexec.log")"
}
install() {  # install PREFIX PACKAGE-NAME [PROPERTIES...]
  msiexec "$1" /i "$(win_path "$packages/$2.msi")" "${@:3}" /qn
}
uninstall() { msiexec "$1" /x "$(win_path "$packages/$2.msi")" "${@:3}" /qn; }  # uninstall PREFIX PACKAGE-NAME [PROPERTIES...]

# The registry as `pelmo reg show` lists it, without the installer's own
# bookkeeping under HKLM\Software\Classes\Installer (Windows keeps those keys
# once anything was installed; wine creates them at the first installation).
reg_export() {  # reg_export PREFIX KEY VIEW: the listing, empty when there is no such key
  local file=$work/export.reg
  rm -f "$file"
  in_prefix "$1" wine reg export "$2" "$(win_path "$file")" /y "/reg:$3" >/dev/null 2>&1 || return 0
  "$pelmo" reg show --exclude 'HKLM\Software\Classes\Installer' "$file"
}
# Both views of the machine's classes and the user's classes.
classes() {  # classes PREFIX
  local v
  for v in 64 32; do echo "== view $v"; reg_export "$1" 'HKLM\Software\Classes' "$v"; done
  echo "== user"; reg_export "$1" 'HKCU\Software\Classes' 64
}
# What registration writes, in both views.
registration() {  # registration PREFIX
  local key v
  for v in 64 32; do
    for key in "CLSID\\$clsid" ToolBand.PelmoBtn ToolBand.PelmoBtn.1 "TypeLib\\$libid" "Interface\\$iid"; do
      echo "== view $v $key"; reg_export "$1" "HKLM\\Software\\Classes\\$key" "$v"
    done
  done
}
same() {  # same DESCRIPTION TEXT TEXT: a check, the difference shown on failure
  if [[ $2 == "$3" ]]; then check "$1" true; else check "$1" false; diff <(echo "$2") <(echo "$3") | head -20; fi
}
# How many of our products the prefix lists, in both views.
products() {  # products PREFIX
  local v
  for v in 64 32; do
    in_prefix "$1" wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s /reg:$v 2>/dev/null
  done | tr -d '\r' | grep -E 'DisplayName +REG_SZ' | grep -Fc "$product_name ("
}
product_named() {  # product_named PREFIX NAME VERSION: the one product listed is NAME, DisplayVersion VERSION
  local listing
  listing=$(for v in 64 32; do
    in_prefix "$1" wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s /reg:$v 2>/dev/null
  done | tr -d '\r')
  [[ $(grep -E 'DisplayName +REG_SZ' <<<"$listing" | grep -Fc "$product_name (") == 1 ]] &&
    grep -q "DisplayName.*REG_SZ *$2\$" <<<"$listing" && grep -q "DisplayVersion.*REG_SZ *$3\$" <<<"$listing"
}

arp_entry_is() {  # arp_entry_is PREFIX: the x64 product's uninstall entry
  local entry
  entry=$(in_prefix "$1" wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s /reg:64 2>/dev/null |
    tr -d '\r' | awk -v name="$product_name (x64)" '/^HKEY/ { key = $0 } { lines[key] = lines[key] $0 "\n" }
      /DisplayName +REG_SZ +/ { v = $0; sub(/^ *DisplayName +REG_SZ +/, "", v); if (v == name) hit[key] = 1 }
      END { for (k in hit) printf "%s", lines[k] }')
  grep -Eq "Publisher +REG_SZ +$manufacturer\$" <<<"$entry" && grep -Eq 'NoModify +REG_DWORD +0x1$' <<<"$entry" &&
    grep -Eq 'URLInfoAbout +REG_SZ +https://' <<<"$entry" && grep -Eq 'HelpLink +REG_SZ +https://' <<<"$entry"
}

# A fresh client process of the given bitness creates the button by ProgID,
# sites it, clicks, and reads the box back; the module it got is the file at
# EXPECTED (a path in the prefix) and of its own machine.
client_gets() {  # client_gets PREFIX x64|x86 EXPECTED
  local p=$1 arch=$2 bin=$x64_bin out module
  [[ $arch == x86 ]] && bin=$x86_bin
  out=$(in_prefix "$p" "$(wine_loader "$arch")" "$bin/pelmo_demo.exe" --hold 0 2>&1 | tr -d '\r')
  # Under heavy load wine was seen to fail the stand-in's own window once (the
  # display, not the button): only then is the stand-in run once more.
  if grep -q 'the display is not usable' <<<"$out"; then
    echo "note: the stand-in had no window; running it once more"
    sleep 2
    out=$(in_prefix "$p" "$(wine_loader "$arch")" "$bin/pelmo_demo.exe" --hold 0 2>&1 | tr -d '\r')
  fi
  module=$(sed -n "s/^demo: its module \\(.*\\) ($arch)\$/\\1/p" <<<"$out")
  if [[ -z $module ]] || [[ $(realpath -m "$(in_prefix "$p" winepath -u "$module" 2>/dev/null)") != "$(realpath -m "$p/$3")" ]] ||
     ! grep -Fq "text:    If you see this message, you have disabled the helper object of the plugin!" <<<"$out" ||
     ! grep -Fxq "demo: done" <<<"$out"; then
    echo "$out" | head -12
    return 1
  fi
}
client_fails() { ! client_gets "$@" >/dev/null; }
both_clients() {  # both_clients PREFIX DESCRIPTION
  check "$2: a 64-bit client gets the x64 DLL from Program Files" client_gets "$1" x64 "$installed_x64"
  check "$2: a 32-bit client gets the x86 DLL from Program Files (x86)" client_gets "$1" x86 "$installed_x86"
}
file_is() { [[ -f $1 ]] && cmp -s "$1" "$2"; }
# The message a package refuses with: Windows' msiexec writes a failed launch
# condition's message to its log, also with /qn; wine's writes none (and exits
# 67, not 1603), so the message is read from the package's table.
refuses_with() {  # refuses_with PACKAGE-NAME TEXT
  msiinfo export "$packages/$1.msi" LaunchCondition | tr -d '\r' | cut -f2 | grep -Fq "$2"
}

# regsvr32 of both DLLs at their installed paths, in a clean prefix: what the
# package must write (the 32-bit first, so that the shared HELPDIR names the
# 64-bit folder, as the package writes it). Sets $reference.
reference_registration() {
  new_prefix 64 selfreg || return 1
  mkdir -p "$(dirname "$prefix/$installed_x64")" "$(dirname "$prefix/$installed_x86")"
  cp "$x64_bin/PelmoHelper.dll" "$prefix/$installed_x64"
  cp "$x86_bin/PelmoHelper.dll" "$prefix/$installed_x86"
  in_prefix "$prefix" wine 'C:\windows\syswow64\regsvr32.exe' /s 'C:\Program Files (x86)\PelmoHelper\x86\PelmoHelper.dll' &&
    in_prefix "$prefix" "$(wine_loader x64)" 'C:\windows\system32\regsvr32.exe' /s 'C:\Program Files\PelmoHelper\PelmoHelper.dll' ||
    fail "regsvr32 of the installed paths failed"
  reference=$(registration "$prefix")
}

# --- the scenarios ---

# x64 package on a 64-bit prefix: both DLLs in their Program Files folders, the
# keys those of regsvr32 of both, both clients; again, repair, removal.
scenario_x64() {
  local reference before installed
  reference_registration
  new_prefix 64 install || return
  before=$(classes "$prefix")
  check "the x64 package installs" install "$prefix" x64
  check "the x64 DLL is in Program Files" file_is "$prefix/$installed_x64" "$x64_bin/PelmoHelper.dll"
  check "the x86 DLL is in Program Files (x86)" file_is "$prefix/$installed_x86" "$x86_bin/PelmoHelper.dll"
  installed=$(registration "$prefix")
  same "the installed keys are those regsvr32 of both DLLs writes, in both views" "$reference" "$installed"
  both_clients "$prefix" "installed"
  check "one product" test "$(products "$prefix")" == 1
  check "its uninstall entry names the publisher, has no Modify and an about link" arp_entry_is "$prefix"
  check "installing again succeeds" install "$prefix" x64
  same "installing again changes nothing" "$installed" "$(registration "$prefix")"
  rm -f "$prefix/$installed_x64" "$prefix/$installed_x86"
  # Repair as /famus asks it (every file again, registry rewritten); wine's
  # msiexec runs no /f repair (a listed deviation), so through its properties.
  check "repair succeeds" install "$prefix" x64 REINSTALL=ALL REINSTALLMODE=amus
  check "repair brings both files back" \
    eval 'file_is "$prefix/$installed_x64" "$x64_bin/PelmoHelper.dll" && file_is "$prefix/$installed_x86" "$x86_bin/PelmoHelper.dll"'
  same "repair changes no key" "$installed" "$(registration "$prefix")"
  check "removal succeeds" uninstall "$prefix" x64
  check "removal takes both files" eval '[[ ! -e $prefix/$installed_x64 && ! -e $prefix/$installed_x86 ]]'
  same "after removal both views and the user's classes are as before" "$before" "$(classes "$prefix")"
  check "no product left" test "$(products "$prefix")" == 0
}

# The x86 package refuses 64-bit Windows with a message naming the x64 one.
scenario_x86_refused_on_64() {
  local before
  new_prefix 64 refused || return
  before=$(classes "$prefix")
  check "the x86 package does not install on a 64-bit prefix" eval '! install "$prefix" x86'
  check "its message names the x64 package" refuses_with x86 "On 64-bit Windows install PelmoHelper-x64.msi"
  check "nothing is installed" eval '[[ ! -e $prefix/$installed_x86 && ! -e $prefix/$installed_x64 ]]'
  same "the registry is as before" "$before" "$(classes "$prefix")"
}

# The x86 package on 32-bit Windows: its keys are regsvr32's, the client works,
# removal leaves the classes as before.
scenario_x86_on_32() {
  local reference before installed
  new_prefix 32 selfreg || return
  mkdir -p "$(dirname "$prefix/$installed_x86_on_32")"
  cp "$x86_bin/PelmoHelper.dll" "$prefix/$installed_x86_on_32"
  in_prefix "$prefix" wine regsvr32 /s 'C:\Program Files\PelmoHelper\PelmoHelper.dll' || fail "regsvr32 failed"
  reference=$(registration "$prefix")
  new_prefix 32 install || return
  before=$(classes "$prefix")
  check "the x86 package installs on a 32-bit prefix" install "$prefix" x86
  check "the DLL is in Program Files" file_is "$prefix/$installed_x86_on_32" "$x86_bin/PelmoHelper.dll"
  installed=$(registration "$prefix")
  same "the installed keys are those regsvr32 writes" "$reference" "$installed"
  check "a client gets the DLL from Program Files" client_gets "$prefix" x86 "$installed_x86_on_32"
  check "removal succeeds" uninstall "$prefix" x86
  check "removal takes the file" test ! -e "$prefix/$installed_x86_on_32"
  same "after removal the classes are as before" "$before" "$(classes "$prefix")"
}

# An older x86-only package on a 64-bit prefix, then the x64 package: the x86
# product goes, one product stays, both clients work.
scenario_x86_then_x64() {
  new_prefix 64 x86-then-x64 || return
  check "the older x86 package installs" install "$prefix" x86-older
  check "its 32-bit client works" client_gets "$prefix" x86 "$installed_x86_alone"
  check "the x64 package installs over it" install "$prefix" x64
  check "one product: the x64 one" product_named "$prefix" "$product_name (x64)" "$(installer_version "$version")"
  check "the x86 DLL is the x64 package's" file_is "$prefix/$installed_x86" "$x86_bin/PelmoHelper.dll"
  both_clients "$prefix" "after the x64 package"
}

# Older then newer: one product, the newer files; newer then older: refused,
# the newer stays; the same version twice (two builds): one product. Each
# time both clients work.
scenario_upgrades() {
  local before
  new_prefix 64 upgrade || return
  before=$(classes "$prefix")
  check "the older package installs" install "$prefix" x64-older
  check "the older files are installed" file_is "$prefix/$installed_x64" "$packages/PelmoHelper-x64-older.dll"
  check "the newer package installs over it" install "$prefix" x64
  check "one product: the newer" product_named "$prefix" "$product_name (x64)" "$(installer_version "$version")"
  check "the newer x64 file" file_is "$prefix/$installed_x64" "$x64_bin/PelmoHelper.dll"
  check "the newer x86 file" file_is "$prefix/$installed_x86" "$x86_bin/PelmoHelper.dll"
  both_clients "$prefix" "after the upgrade"
  check "another build of the same version installs" install "$prefix" x64-rebuilt
  check "one product after the same version twice" product_named "$prefix" "$product_name (x64)" "$(installer_version "$version")"
  both_clients "$prefix" "after the same version twice"
  check "the rebuilt package's removal succeeds" uninstall "$prefix" x64-rebuilt
  same "after its removal the classes are as before" "$before" "$(classes "$prefix")"

  new_prefix 64 downgrade || return
  check "the newer package installs" install "$prefix" x64-newer
  check "an older package is refused" eval '! install "$prefix" x64'
  check "with a message" refuses_with x64 "A newer version of $product_name is already installed."
  check "one product: still the newer" product_named "$prefix" "$product_name (x64)" "$(installer_version "$newer_version")"
  check "the newer files stay" file_is "$prefix/$installed_x64" "$packages/PelmoHelper-x64-newer.dll"
  both_clients "$prefix" "after the refused downgrade"
}

# A shared key deleted by hand comes back with a repair.
scenario_repair_shared() {
  local installed
  new_prefix 64 repair || return
  check "the x64 package installs" install "$prefix" x64
  installed=$(registration "$prefix")
  in_prefix "$prefix" wine reg delete 'HKCR\ToolBand.PelmoBtn' /f >/dev/null 2>&1
  check "the ProgID is gone" client_fails "$prefix" x64 "$installed_x64"
  check "repair succeeds" install "$prefix" x64 REINSTALL=ALL REINSTALLMODE=amus
  same "repair restores every key" "$installed" "$(registration "$prefix")"
  both_clients "$prefix" "after the repair"
}

# A stale LocalServer32 under the class (from an older registration, in both
# views) is gone after installation: the script marks the class ForceRemove.
scenario_stale_server() {
  local v
  new_prefix 64 stale || return
  for v in 64 32; do
    in_prefix "$prefix" wine reg add "HKCR\\CLSID\\$clsid\\LocalServer32" /ve /d 'C:\old\server.exe' /f /reg:$v >/dev/null 2>&1
  done
  check "the x64 package installs" install "$prefix" x64
  for v in 64 32; do
    check "no LocalServer32 in the $v-bit view" \
      eval "! in_prefix \"\$prefix\" wine reg query 'HKCR\\CLSID\\$clsid\\LocalServer32' /reg:$v >/dev/null 2>&1"
  done
  both_clients "$prefix" "installed"
}

# Per-user registration (regsvr32 /n /i:user) of the x64 DLL beside a
# per-machine package install of the other bitness, then its removal: the
# user's classes as before, the machine's classes as the package left them,
# the machine's 32-bit registration still working.
scenario_per_user() {
  local machine user
  new_prefix 64 per-user || return
  check "the x86 package installs (per machine)" install "$prefix" x86-older
  machine=$(for v in 64 32; do reg_export "$prefix" 'HKLM\Software\Classes' "$v"; done)
  user=$(reg_export "$prefix" 'HKCU\Software\Classes' 64)
  mkdir -p "$prefix/drive_c/per user"
  cp "$x64_bin/PelmoHelper.dll" "$prefix/drive_c/per user/"
  check "per-user registration of the x64 DLL succeeds" \
    in_prefix "$prefix" "$(wine_loader x64)" 'C:\windows\system32\regsvr32.exe' /s /n /i:user 'C:\per user\PelmoHelper.dll'
  check "it writes the user's classes" eval '[[ $(reg_export "$prefix" "HKCU\\Software\\Classes\\CLSID\\$clsid" 64) == *InprocServer32* ]]'
  check "the 32-bit client still gets the machine's x86 DLL" client_gets "$prefix" x86 "$installed_x86_alone"
  check "per-user removal succeeds" \
    in_prefix "$prefix" "$(wine_loader x64)" 'C:\windows\system32\regsvr32.exe' /s /u /n /i:user 'C:\per user\PelmoHelper.dll'
  same "the user's classes are as before" "$user" "$(reg_export "$prefix" 'HKCU\Software\Classes' 64)"
  same "the machine's classes are as the package left them" "$machine" \
    "$(for v in 64 32; do reg_export "$prefix" 'HKLM\Software\Classes' "$v"; done)"
  check "the 32-bit client still works" client_gets "$prefix" x86 "$installed_x86_alone"
}

# The x64 package for one user. Windows installs it so with
# MSIINSTALLPERUSER=1 (ALLUSERS=2 is the package's own); wine's msiexec
# ignores that property and removes a per-user product per machine unless
# asked again (both counted in wine_deviations_test.cpp), so here the user's
# context is asked for as wine takes it: ALLUSERS="" (the files then stay in
# Program Files, where Windows' dual-purpose install puts them into the
# user's Programs folder). The classes land in the user's classes only and
# removal leaves both as before; an upgrade for the user leaves one
# product; beside a per-machine install each context keeps its own.
per_user=('ALLUSERS=""')
user_products() {  # user_products PREFIX: how many of our products the user has
  in_prefix "$1" wine reg query 'HKCU\Software\Microsoft\Installer\Products' /s 2>/dev/null | tr -d '\r' |
    grep -E 'ProductName +REG_SZ' | grep -Fc "$product_name ("
}
machine_products() {  # machine_products PREFIX: how many of our products the machine has
  in_prefix "$1" wine reg query 'HKLM\Software\Classes\Installer\Products' /s 2>/dev/null | tr -d '\r' |
    grep -E 'ProductName +REG_SZ' | grep -Fc "$product_name ("
}
machine_classes() { local v; for v in 64 32; do echo "== view $v"; reg_export "$1" 'HKLM\Software\Classes' "$v"; done; }
user_classes() { reg_export "$1" 'HKCU\Software\Classes' 64; }
user_registration() {  # user_registration PREFIX: the class, its server, the ProgIDs, the library, the interface
  local key listing
  for key in "CLSID\\$clsid\\InprocServer32" ToolBand.PelmoBtn ToolBand.PelmoBtn.1 "TypeLib\\$libid" "Interface\\$iid"; do
    listing=$(reg_export "$1" "HKCU\\Software\\Classes\\$key" 64)
    [[ -n $listing ]] || { echo "no $key in the user's classes"; return 1; }
  done
}
scenario_per_user_package() {
  local machine user
  new_prefix 64 per-user-package || return
  machine=$(machine_classes "$prefix")
  user=$(user_classes "$prefix")
  check "the older x64 package installs for the user" install "$prefix" x64-older "${per_user[@]}"
  check "the user's classes hold its registration" user_registration "$prefix"
  same "nothing new in the machine's classes" "$machine" "$(machine_classes "$prefix")"
  check "the newer package upgrades it for the user" install "$prefix" x64 "${per_user[@]}"
  check "one product for the user" test "$(user_products "$prefix")" == 1
  check "none for the machine" test "$(machine_products "$prefix")" == 0
  check "the newer x64 file" file_is "$prefix/$installed_x64" "$x64_bin/PelmoHelper.dll"
  check "the user's classes still hold the registration" user_registration "$prefix"
  same "still nothing new in the machine's classes" "$machine" "$(machine_classes "$prefix")"
  check "removal for the user succeeds" uninstall "$prefix" x64 "${per_user[@]}"
  same "after removal the user's classes are as before" "$user" "$(user_classes "$prefix")"
  same "and the machine's" "$machine" "$(machine_classes "$prefix")"
  check "no product left for the user" test "$(user_products "$prefix")" == 0

  # Beside a per-machine install: the x64 package for the machine, the x86
  # package (its launch condition taken out, as x86-older has) for the user,
  # which has no upgrade row for the x64 one. Each context keeps its own
  # registration, and the user's removal leaves the machine's. (Wine's COM
  # reads the machine's classes only, a counted deviation, so both clients
  # get the machine's files here; which one a client gets under Windows'
  # rules, the user's before the machine's, is registry_model's package rows.)
  new_prefix 64 per-user-beside || return
  user=$(user_classes "$prefix")
  check "the x64 package installs for the machine" install "$prefix" x64
  machine=$(machine_classes "$prefix")
  check "the x86 package installs for the user beside it" install "$prefix" x86-older "${per_user[@]}"
  check "the user's classes hold its registration" user_registration "$prefix"
  same "the machine's classes are as the machine's install left them" "$machine" "$(machine_classes "$prefix")"
  check "one product each" eval '[[ $(user_products "$prefix") == 1 && $(machine_products "$prefix") == 1 ]]'
  both_clients "$prefix" "both installed"
  check "removal for the user succeeds" uninstall "$prefix" x86-older "${per_user[@]}"
  same "the user's classes are as before" "$user" "$(user_classes "$prefix")"
  same "the machine's are as its install left them" "$machine" "$(machine_classes "$prefix")"
  check "the machine's product stays" test "$(machine_products "$prefix")" == 1
  both_clients "$prefix" "after the user's removal"
}

# Which DLL a 32-bit and a 64-bit client get under Windows' rules once the
# packages' own Registry rows are applied as Windows Installer applies them
# (package_rows_lookup over the registry model: each row in its component's
# view, HKMU as the context's hive): per machine, per user (the Programs
# folder), and the x86 package for the user beside the x64 package for the
# machine, where the user's 32-bit class wins for that user and the 64-bit
# client still gets the machine's, and the machine's serves again once the
# user's rows are gone. Under wine's rules, whose COM reads the machine's
# classes only, the same rows give what the wine scenarios above measure.
scenario_model_lookups() {
  local name table
  new_prefix 64 lookups || return
  for name in x64 x86; do
    for table in Registry Component File Directory; do
      msiinfo export "$packages/$name.msi" "$table" > "$work/$name-$table.idt" || fail "no $table table of $name"
    done
  done
  lookup() { in_prefix "$prefix" "$(wine_loader x64)" "$x64_bin/package_rows_lookup.exe" "$@" 2>&1 | tr -d '\r'; }
  local machine64='C:\Program Files\PelmoHelper\PelmoHelper.dll' machine32='C:\Program Files (x86)\PelmoHelper\x86\PelmoHelper.dll'
  local user='%LOCALAPPDATA%\Programs\PelmoHelper'
  local rows=(
    "windows per machine|windows machine x64|32: $machine32|64: $machine64"
    "windows per user|windows user x64|32: $user\x86\PelmoHelper.dll|64: $user\PelmoHelper.dll"
    "windows the user's beside the machine's|windows machine x64 user x86|32: $user\PelmoHelper.dll|64: $machine64|without user:|32: $machine32|64: $machine64"
    "wine per machine|wine machine x64|32: $machine32|64: $machine64"
    "wine per user|wine user x64|32: none|64: none"
    "wine the user's beside the machine's|wine machine x64 user x86|32: $machine32|64: $machine64|without user:|32: $machine32|64: $machine64"
  )
  local row what given want words i
  for row in "${rows[@]}"; do
    IFS='|' read -r what given _ <<<"$row"
    want=${row#*|*|}; want=${want//|/$'\n'}
    read -r -a words <<<"$given"
    # Each package named by its tables' prefix, as a path wine opens.
    for (( i = 2; i < ${#words[@]}; i += 2 )); do words[i]=$(win_path "$work/${words[i]}"); done
    same "$what: the clients get" "$want" "$(lookup "${words[@]}")"
  done
}

# The formatter probe's keys, installed, equal the script's.
scenario_formatter() {
  new_prefix 64 formatter || return
  check "the formatter package installs" install "$prefix" formatter
  same "the formatter package writes the script's keys and values" \
    "$("$pelmo" regscript export "$packages/formatter.rgs" | "$pelmo" reg show -)" \
    "$(reg_export "$prefix" 'HKCR\PelmoFormatterProbe' 64)"
}

# Signed packages: both MSIs and the DLLs inside them verify against the test
# CA and the DLLs still pass the image checks; the password was never an
# argument nor printed; the signed x64 package installs and the installed files
# still verify; a file changed after signing fails; a wrong password or a
# signature that cannot be made leaves no package; unsigned builds say so.
verifies() { osslsigncode verify -in "$1" -CAfile "$packages/signing/ca.pem" >/dev/null 2>&1; }
machine_of() { x86_64-w64-mingw32-objdump -f "$1" | sed -n 's/.*file format pei-\(i386\|x86-64\).*/\1/p'; }
image_checks_pass() {  # image_checks_pass DLL
  local objdump=x86_64-w64-mingw32-objdump
  [[ $(machine_of "$1") == i386 ]] && objdump=i686-w64-mingw32-objdump
  bash "$source_dir/scripts/check-dll-image.sh" "$objdump" "$1" >/dev/null
}
changed_copy() {  # changed_copy FILE COPY: COPY is FILE with one byte changed in its middle
  cp "$1" "$2"
  local middle=$(( $(stat -c %s "$1") / 2 )) byte
  byte=$(od -An -tu1 -j "$middle" -N1 "$1" | tr -d ' ')
  printf "\\$(printf %03o $(( (byte + 1) % 256 )))" | dd of="$2" bs=1 seek="$middle" conv=notrunc 2>/dev/null
}
scenario_signed() {
  local signing=$packages/signing password arch dll dlls machines
  password=$(cat "$signing/password")
  for arch in x64 x86; do
    check "the signed $arch package verifies against the test CA" verifies "$packages/$arch-signed.msi"
    mkdir -p "$work/$arch"
    msiextract -C "$work/$arch" "$packages/$arch-signed.msi" >/dev/null
    mapfile -t dlls < <(find "$work/$arch" -name PelmoHelper.dll)
    machines=$(for dll in "${dlls[@]}"; do machine_of "$dll"; done | sort | tr '\n' ' ')
    local want='i386 '; [[ $arch == x64 ]] && want='i386 x86-64 '
    check "the $arch package carries the DLLs of $want" test "$machines" == "$want"
    for dll in "${dlls[@]}"; do
      check "its $(machine_of "$dll") DLL verifies against the test CA" verifies "$dll"
      check "its $(machine_of "$dll") DLL passes the image checks" image_checks_pass "$dll"
    done
    check "package.sh signed the $arch package's files and verified them" \
      test "$(grep -c '^signed ' "$signing/$arch.out")" == $(( ${#dlls[@]} + 1 ))
  done
  check "the signing tools were run" grep -q -- '-readpass' "$signing/arguments"
  check "the password was never an argument of theirs" eval '! grep -qF "$password" "$signing/arguments"'
  check "nor printed" eval '! grep -qF "$password" "$signing"/*.out'
  check "wixl, msibuild and wine were run through the stand-ins" \
    eval 'grep -q "^-a x64" "$signing/arguments" && grep -q " -q UPDATE" "$signing/arguments" && grep -q "typelib_script" "$signing/arguments"'
  check "no program but sign.sh saw PELMO_SIGN_PASSWORD (not wine, wixl, msibuild, openssl, osslsigncode)" \
    test ! -s "$signing/environment"

  new_prefix 64 signed || return
  check "the signed x64 package installs" install "$prefix" x64-signed
  check "the installed x64 DLL still verifies" verifies "$prefix/$installed_x64"
  check "the installed x86 DLL still verifies" verifies "$prefix/$installed_x86"
  both_clients "$prefix" "signed"

  changed_copy "$prefix/$installed_x64" "$work/changed.dll"
  check "a DLL changed after signing fails verification" eval '! verifies "$work/changed.dll"'
  changed_copy "$packages/x64-signed.msi" "$work/changed.msi"
  check "a package changed after signing fails verification" eval '! verifies "$work/changed.msi"'

  # Every .pfx osslsigncode reads signs (AES, the legacy RC2-40 encryption,
  # none, no password at all); one that cannot is refused, before anything
  # is made, with what the file is. A failed run leaves the package that was
  # there as it was.
  (cd "$work" && openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -out c.pem -days 1 -subj /CN=x \
     -addext "extendedKeyUsage=serverAuth" >/dev/null 2>&1 &&
   openssl pkcs12 -export -out other.pfx -inkey k.pem -in c.pem -passout pass:other >/dev/null 2>&1 &&
   cd "$signing" && openssl pkcs12 -export -legacy -out "$work/rc2.pfx" -inkey signer.key -in signer.pem \
     -certfile ca.pem -passout pass:rc2 >/dev/null 2>&1 &&
   openssl pkcs12 -export -out "$work/empty.pfx" -inkey signer.key -in signer.pem -certfile ca.pem -passout pass: >/dev/null 2>&1 &&
   openssl pkcs12 -export -out "$work/open.pfx" -inkey signer.key -in signer.pem -certfile ca.pem -keypbe NONE -certpbe NONE \
     -nomac -passout pass: >/dev/null 2>&1 &&
   openssl pkcs12 -export -out "$work/nokey.pfx" -in signer.pem -nokeys -passout pass:x >/dev/null 2>&1 &&
   cp signer.pem "$work/pem.pfx") || fail "no test .pfx files"
  # NAME|FILE|PELMO_SIGN_PASSWORD (- unset)|EXIT|STDERR (PFX: the file)
  local pfx_rows=(
    "rc2-40|$work/rc2.pfx|rc2|0|"
    "empty-password|$work/empty.pfx||0|"
    "no-encryption|$work/open.pfx||0|"
    "no-encryption-password-given|$work/open.pfx|x|0|"
    "wrong-password|$signing/signer.pfx|wrong|1|sign.sh: PFX is a .pfx file whose password is not PELMO_SIGN_PASSWORD"
    "password-unset|$signing/signer.pfx|-|1|sign.sh: PFX is a .pfx file with a password: set PELMO_SIGN_PASSWORD"
    "no-key|$work/nokey.pfx|x|1|sign.sh: PFX is a .pfx file without a private key"
    "not-pkcs12|$work/pem.pfx|x|1|sign.sh: PFX is not a PKCS#12 (.pfx) file"
    "unverifiable|$work/other.pfx|other|1|~sign.sh: the signature of *does not verify*"
  )
  local row name pass code want pfx environment
  for row in "${pfx_rows[@]}"; do
    IFS='|' read -r name pfx pass code want <<<"$row"
    environment=(PELMO_SIGN_PASSWORD="$pass"); [[ $pass == - ]] && environment=(-u PELMO_SIGN_PASSWORD)
    echo "an older package" > "$work/pfx.msi"
    want=${want//PFX/$pfx}
    if [[ $code == 0 ]]; then
      expect "pfx $name" 0 '~*' '' -- env "${environment[@]}" "$source_dir/scripts/sign.sh" --pfx "$pfx" --check
      env "${environment[@]}" "$source_dir/scripts/package.sh" --no-build --arch x86 --dll "$x86_bin/PelmoHelper.dll" \
        --sign-pfx "$pfx" --out "$work/pfx.msi" > "$work/pfx.out" 2>&1 || { fail "pfx $name: no package"; cat "$work/pfx.out"; }
      check "pfx $name: the package is signed" eval 'grep -q "^signed .*package.msi" "$work/pfx.out" && verifies "$work/pfx.msi"'
    else
      [[ $want == '~'* ]] || want+=$'\n'
      expect "pfx $name" 1 '~*' "$want" -- env "${environment[@]}" \
        "$source_dir/scripts/package.sh" --no-build --arch x86 --dll "$x86_bin/PelmoHelper.dll" \
        --sign-pfx "$pfx" --out "$work/pfx.msi"
      check "pfx $name: the older package stays" grep -qx "an older package" "$work/pfx.msi"
    fi
  done
  expect unsigned-says-so 0 '~package.sh: no --sign-pfx: the DLLs and packages are not signed
built *' '' -- "$source_dir/scripts/package.sh" --no-build --arch x86 --dll "$x86_bin/PelmoHelper.dll" \
    --out "$work/unsigned.msi"
}

case $scenario in
  build) make_packages ;;
  x64) scenario_x64 ;;
  x86-refused-on-64) scenario_x86_refused_on_64 ;;
  x86-on-32) scenario_x86_on_32 ;;
  x86-then-x64) scenario_x86_then_x64 ;;
  upgrades) scenario_upgrades ;;
  repair-shared) scenario_repair_shared ;;
  stale-server) scenario_stale_server ;;
  formatter) scenario_formatter ;;
  per-user) scenario_per_user ;;
  per-user-package) scenario_per_user_package ;;
  model-lookups) scenario_model_lookups ;;
  signed) scenario_signed ;;
  *) echo "unknown scenario $scenario"; exit 2 ;;
esac
finish
