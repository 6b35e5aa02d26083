#!/usr/bin/env bash
# Builds the installer packages from installer/PelmoHelper.wxs with wixl.
usage="usage: scripts/package.sh [--arch x86|x64] [--no-build] [-j N] [--version A.B.C.D]
                          [--script FILE] [--dll FILE] [--dll32 FILE] [--out FILE]
                          [--sign-pfx FILE.pfx [--timestamp URL]]
Writes build/package/PelmoHelper-x64.msi (64-bit Windows: both DLLs, for 32-
and 64-bit hosts) and build/package/PelmoHelper-x86.msi (32-bit Windows only).
The registry rows come from the registry script and the type library; no
self-registration, no custom action. A failed run leaves the packages that
were there before as they were.
  --arch      one package only (default: both)
  --no-build  use the builds as they are (build/host, build/windows, build/windows-x64)
  -j N        build with N jobs (default: \$JOBS, else every core)
  --version   another version than the version block's: A.B.C.D, decimal,
              A and B at most 255, C at most 64, D at most 999
  --script, --dll, --dll32, --out
              another registry script, DLL of the package's architecture, 32-bit
              DLL of the x64 package, or package path (one --arch only); for the
              installer tests (FILEs from the current directory)
  --sign-pfx  sign both DLLs and the package (Authenticode, SHA-256) with the
              certificate and key in FILE.pfx, its password (if any) in the
              environment variable PELMO_SIGN_PASSWORD; every signature is verified
  --timestamp an RFC 3161 time-stamping server for the signatures"
set -euo pipefail
caller=$PWD
cd "$(dirname "$(realpath "$0")")/.."
# FILE options name paths from where the command was given.
from_caller() { [[ $1 == /* ]] && echo "$1" || echo "$caller/$1"; }
die_usage() { echo "package.sh: $1 (see --help)" >&2; exit 2; }
die() { echo "package.sh: $1" >&2; exit 1; }
# The signing password goes to scripts/sign.sh alone, not to every child.
sign_password=${PELMO_SIGN_PASSWORD-}
unset PELMO_SIGN_PASSWORD
jobs=${JOBS:-$(nproc)}
archs=() build=yes package_version= script=resources/PelmoHelper.rgs dll= dll32= out= sign_pfx= timestamp=
while [[ $# -gt 0 ]]; do
  option=$1
  case $option in
    -h|--help) echo "$usage"; exit 0 ;;
    --no-build) build=no; shift; continue ;;
    -j*) jobs=${option#-j}; [[ -n $jobs ]] || { jobs=${2:-}; shift; }
      [[ $jobs =~ ^[1-9][0-9]*$ ]] || die_usage "-j needs a number of jobs"; shift; continue ;;
    --arch|--version|--script|--dll|--dll32|--out|--sign-pfx|--timestamp)
      [[ $# -ge 2 && -n $2 && $2 != --* ]] || die_usage "$option needs a value"
      value=$2; shift 2 ;;
    *) die_usage "unknown option $option" ;;
  esac
  case $option in
    --arch) [[ $value == x86 || $value == x64 ]] || die_usage "--arch is x86 or x64"; archs+=("$value") ;;
    --version) [[ $value =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || die_usage "--version is A.B.C.D"; package_version=$value ;;
    --script) script=$(from_caller "$value") ;;
    --dll) dll=$(from_caller "$value") ;;
    --dll32) dll32=$(from_caller "$value") ;;
    --out) out=$(from_caller "$value") ;;
    --sign-pfx) sign_pfx=$(from_caller "$value") ;;
    --timestamp) timestamp=$value ;;
  esac
done
[[ $jobs =~ ^[1-9][0-9]*$ ]] || die_usage "JOBS must be a number of jobs"
[[ ${#archs[@]} -gt 0 ]] || archs=(x86 x64)
(( ${#archs[@]} == 1 )) || [[ -z $package_version$dll$dll32$out ]] || die_usage "--version, --dll, --dll32 and --out need one --arch"
[[ -z $timestamp || -n $sign_pfx ]] || die_usage "--timestamp needs --sign-pfx"
sign() { PELMO_SIGN_PASSWORD=$sign_password scripts/sign.sh --pfx "$sign_pfx" ${timestamp:+--timestamp "$timestamp"} "$@"; }
# A .pfx that cannot sign stops the run before anything is built.
[[ -z $sign_pfx ]] || sign --check >/dev/null
preset_of() { [[ $1 == x86 ]] && echo windows || echo windows-x64; }
# The x64 package carries the 32-bit DLL too: both presets for it.
presets=(windows); [[ " ${archs[*]} " == *" x64 "* ]] && presets+=(windows-x64)
if [[ $build == yes ]]; then
  scripts/install-deps.sh package
  for preset in host "${presets[@]}"; do cmake --preset "$preset" >/dev/null; done
fi
# The build's identity (cmake/identity.cmake): version, product_name, manufacturer, installer_version.
identity=build/$(preset_of "${archs[0]}")/identity/identity.sh
[[ -f $identity ]] || die "$identity is missing (configure the $(preset_of "${archs[0]}") preset)"
. "$identity"
file_version=$version version=${package_version:-$version}
msi_version=$(installer_version "$version") ||
  die "version $version does not fit an installer version (decimal A.B.C.D, A, B <= 255, C <= 64, D <= 999)"
if [[ $build == yes ]]; then
  cmake --build --preset host -j "$jobs" --target pelmo >/dev/null
  for preset in "${presets[@]}"; do cmake --build --preset "$preset" -j "$jobs" --target PelmoHelper typelib_script >/dev/null; done
fi
pelmo=build/host/bin/pelmo
# A script that does not hold up makes no package: its line:column and out.
check=$("$pelmo" regscript check --define 'MODULE=C:\PROGRA~1\PelmoHelper\PELMOH~1.DLL' "$script") || die "$script: $check"
[[ -n $sign_pfx ]] || echo "package.sh: no --sign-pfx: the DLLs and packages are not signed"
# Every package is made in a scratch folder and moved into place only when
# all are made: a failure (a signature that does not verify, say) leaves what
# was there before, and no scratch folder is left.
scratch=$(mkdir -p build/package && mktemp -d build/package/.package.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
for arch in "${archs[@]}"; do
  work=$scratch/$arch
  # The DLLs the package carries, one per registry view (x86, x64).
  views=(x86); [[ $arch == x64 ]] && views=(x64 x86)
  for view in "${views[@]}"; do
    module=build/$(preset_of "$view")/bin/PelmoHelper.dll
    if [[ $view == "$arch" && -n $dll ]]; then module=$dll; fi
    if [[ $view == x86 && $arch == x64 && -n $dll32 ]]; then module=$dll32; fi
    [[ -f $module ]] || die "$module is missing (build the $(preset_of "$view") preset)"
    mkdir -p "$work/$view"
    cp "$module" "$work/$view/PelmoHelper.dll"
    [[ -z $sign_pfx ]] || sign "$work/$view/PelmoHelper.dll"
  done
  # The registry rows. Each DLL's component takes the keys its registry view
  # keeps on its own (CLSID, Interface, its TypeLib platform entry); one
  # component what both views share (ProgIDs, the TypeLib's name, FLAGS,
  # HELPDIR), so no removal of one bitness's rows takes what the other needs.
  # ForceRemove keys become RemoveRegistry rows of the exporting component;
  # the HKCR keys are HKMU\Software\Classes (the machine's classes per machine,
  # the user's per user). %MODULE% is the installed file's short path.
  removals=$work/RemoveRegistry.idt
  for view in "${views[@]}"; do
    bits=${view#x}; [[ $view == x86 ]] && bits=32
    file_id=PelmoHelper$bits.dll component=Module$bits platform=win$bits folder_id=INSTALLDIR
    [[ $arch == x64 && $view == x86 ]] && folder_id=INSTALLDIR32
    class=(regscript export --wxs=wixl --hkmu-classes --module-ref "[!$file_id]" --remove-registry "$removals")
    "$pelmo" "${class[@]}" --component "$component" --only 'HKCR\CLSID' "$script" > "$work/$view-class.wxi"
    # The type library's entries, from the library itself under wine (one 64-bit
    # prefix runs both), with the full path and folder RegisterTypeLib is given.
    scripts/wine-run build/package/wine64 "build/$(preset_of "$view")/bin/typelib_script.exe" \
      "Z:$(realpath "$work/$view/PelmoHelper.dll" | tr / '\\')" > "$work/$view-typelib.rgs"
    typelib=(regscript export --wxs=wixl --hkmu-classes --define "TYPELIB=[#$file_id]" --define "HELPDIR=[$folder_id]")
    own=('HKCR\Interface' "HKCR\\TypeLib\\*\\*\\*\\$platform")
    "$pelmo" "${typelib[@]}" --only "${own[0]}" --only "${own[1]}" "$work/$view-typelib.rgs" > "$work/$view-typelib.wxi"
    if [[ $view == "${views[0]}" ]]; then
      "$pelmo" "${class[@]}" --component Shared --except 'HKCR\CLSID' "$script" > "$work/shared-class.wxi"
      "$pelmo" "${typelib[@]}" --except "${own[0]}" --except "${own[1]}" "$work/$view-typelib.rgs" > "$work/shared-typelib.wxi"
    fi
  done
  cp installer/PelmoHelper.wxs "$work/"
  (cd "$work" && wixl -a "$arch" -D Arch="$arch" -D ProductName="$product_name" -D Manufacturer="$manufacturer" \
    -D Version="$msi_version" -D UpgradeBelow="${msi_version%.*}.$((${msi_version##*.} + 1))" \
    -o package.msi PelmoHelper.wxs)
  # What wixl 0.101 cannot author: 8.3 short names, the files' version and
  # language (the version block's; US English), HKMU's root code -1 (it writes
  # 4), the ForceRemove rows; no MsiFileHash (for unversioned files only).
  msibuild "$work/package.msi" \
    -q "UPDATE File SET FileName = 'PELMOH~1.DLL|PelmoHelper.dll', Version = '$file_version', Language = '1033'" \
    -q "UPDATE Directory SET DefaultDir = 'PELMOH~1|PelmoHelper' WHERE DefaultDir = 'PelmoHelper'" \
    -q "UPDATE Registry SET Root = -1 WHERE Root = 4" -q "DROP TABLE MsiFileHash"
  [[ ! -e $removals ]] || msibuild "$work/package.msi" -i "$removals"
  [[ -z $sign_pfx ]] || sign "$work/package.msi"
done
for arch in "${archs[@]}"; do
  package=${out:-build/package/PelmoHelper-$arch.msi}
  mkdir -p "$(dirname "$package")" && mv "$scratch/$arch/package.msi" "$package"
  echo "built $(realpath "$package") ($product_name ($arch) $version, installer version $msi_version)"
done
