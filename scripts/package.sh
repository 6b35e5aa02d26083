#!/usr/bin/env bash
# Builds the installer packages from installer/PelmoHelper.wxs with wixl.
usage="usage: scripts/package.sh [--arch x86|x64] [--no-build] [--version A.B.C.D]
                          [--script FILE] [--dll FILE] [--dll32 FILE] [--out FILE]
                          [--sign-pfx FILE.pfx [--timestamp URL]]
Writes build/package/PelmoHelper-x64.msi (64-bit Windows: both DLLs, for 32-
and 64-bit hosts) and build/package/PelmoHelper-x86.msi (32-bit Windows only).
The registry rows come from the registry script and the type library; no
self-registration, no custom action.
  --arch      one package only (default: both)
  --no-build  use the builds as they are (build/host, build/windows, build/windows-x64)
  --version   another version than the version block's (A.B.C.D)
  --script, --dll, --dll32, --out
              another registry script, DLL of the package's architecture, 32-bit
              DLL of the x64 package, or package path (one --arch only); for the
              installer tests (FILEs from the current directory)
  --sign-pfx  sign both DLLs and the package (Authenticode, SHA-256) with the
              certificate and key in FILE.pfx, its password in the environment
              variable PELMO_SIGN_PASSWORD; every signature is verified
  --timestamp an RFC 3161 time-stamping server for the signatures"
set -euo pipefail
caller=$PWD
cd "$(dirname "$(realpath "$0")")/.."
root=$(pwd)
# FILE options name paths from where the command was given.
from_caller() { [[ $1 == /* ]] && echo "$1" || echo "$caller/$1"; }

die_usage() { echo "package.sh: $1 (see --help)" >&2; exit 2; }
archs=()
build=yes
package_version=
script=resources/PelmoHelper.rgs
dll=
dll32=
out=
sign_pfx=
timestamp=
while [[ $# -gt 0 ]]; do
  option=$1
  case $option in
    -h|--help) echo "$usage"; exit 0 ;;
    --no-build) build=no; shift; continue ;;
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
[[ ${#archs[@]} -gt 0 ]] || archs=(x86 x64)
if [[ ${#archs[@]} -gt 1 && ( -n $package_version || -n $dll || -n $dll32 || -n $out ) ]]; then
  die_usage "--version, --dll, --dll32 and --out need one --arch"
fi
[[ -z $timestamp || -n $sign_pfx ]] || die_usage "--timestamp needs --sign-pfx"
if [[ -n $sign_pfx ]]; then
  [[ -f $sign_pfx ]] || { echo "package.sh: $sign_pfx is missing" >&2; exit 1; }
  [[ -n ${PELMO_SIGN_PASSWORD+set} ]] || { echo "package.sh: --sign-pfx needs PELMO_SIGN_PASSWORD set" >&2; exit 1; }
fi
preset_of() { [[ $1 == x86 ]] && echo windows || echo windows-x64; }

if [[ $build == yes ]]; then
  scripts/install-deps.sh package
  cmake --preset host >/dev/null
  cmake --build --preset host --target pelmo >/dev/null
  # The x64 package carries the 32-bit DLL too: both presets for it.
  presets=(windows)
  [[ " ${archs[*]} " == *" x64 "* ]] && presets+=(windows-x64)
  for preset in "${presets[@]}"; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --target PelmoHelper typelib_script >/dev/null
  done
fi

pelmo=build/host/bin/pelmo
# The build's identity: version (the version block's), product_name,
# manufacturer, installer_version (cmake/identity.cmake).
. "build/$(preset_of "${archs[0]}")/identity/identity.sh"
file_version=$version
version=${package_version:-$file_version}
if ! msi_version=$(installer_version "$version"); then
  echo "package.sh: version $version does not fit an installer version (A, B <= 255, C <= 64, D <= 999)" >&2
  exit 1
fi

# A script that does not hold up makes no package (nor leaves an older one):
# its line:column and out.
for arch in "${archs[@]}"; do rm -f "${out:-build/package/PelmoHelper-$arch.msi}"; done
if ! check=$("$pelmo" regscript check --define 'MODULE=C:\PROGRA~1\PelmoHelper\PELMOH~1.DLL' "$script"); then
  echo "package.sh: $script: $check" >&2
  exit 1
fi
[[ -n $sign_pfx ]] || echo "package.sh: no --sign-pfx: the DLLs and packages are not signed"
# A failure (a signature that does not verify, say) leaves no package of this run.
written=()
finished=no
works=()
trap '[[ $finished == yes ]] || rm -rf "${written[@]}" "${works[@]}"' EXIT

for arch in "${archs[@]}"; do
  package=${out:-build/package/PelmoHelper-$arch.msi}
  # Beside the package, so that builds of different packages never share one.
  work=${package%.msi}.work
  works+=("$work")
  rm -rf "$work"
  mkdir -p "$work" "$(dirname "$package")"

  # The DLLs the package carries: VIEW (x86, x64), its file id, its folder id.
  views=(x86)
  [[ $arch == x64 ]] && views=(x64 x86)
  for view in "${views[@]}"; do
    module=build/$(preset_of "$view")/bin/PelmoHelper.dll
    if [[ $view == "$arch" && -n $dll ]]; then module=$dll; fi
    if [[ $view == x86 && $arch == x64 && -n $dll32 ]]; then module=$dll32; fi
    [[ -f $module ]] || { echo "package.sh: $module is missing (build the $(preset_of "$view") preset)" >&2; exit 1; }
    mkdir -p "$work/$view"
    cp "$module" "$work/$view/PelmoHelper.dll"
  done
  if [[ -n $sign_pfx ]]; then
    for view in "${views[@]}"; do
      scripts/sign.sh --pfx "$sign_pfx" ${timestamp:+--timestamp "$timestamp"} "$work/$view/PelmoHelper.dll"
    done
  fi

  # The registry rows. Each DLL's component takes the keys its registry view
  # keeps on its own (CLSID, Interface, its TypeLib platform entry); one
  # component takes what both views share (ProgIDs, the TypeLib's name, FLAGS,
  # HELPDIR), so no removal of one bitness's rows takes what the other needs.
  # The keys the script marks ForceRemove become RemoveRegistry rows of the
  # exporting component (wixl has no element for them): removed before the
  # component's keys are written, in that component's view.
  removals=$work/RemoveRegistry.idt
  shared_from=${views[0]}
  for view in "${views[@]}"; do
    file_id=PelmoHelper${view#x}.dll; [[ $view == x86 ]] && file_id=PelmoHelper32.dll
    folder_id=INSTALLDIR; [[ $arch == x64 && $view == x86 ]] && folder_id=INSTALLDIR32
    platform=win64; [[ $view == x86 ]] && platform=win32
    component=Module${view#x}; [[ $view == x86 ]] && component=Module32
    # %MODULE% is the installed file's short path, as the module binds it.
    "$pelmo" regscript export --wxs=wixl --module-ref "[!$file_id]" --only 'HKCR\CLSID' \
      --remove-registry "$removals" --component "$component" "$script" > "$work/$view-class.wxi"
    # The type library's entries, generated from the library itself under
    # wine, with the full path and its folder as RegisterTypeLib is given them.
    # (One 64-bit prefix runs both architectures' programs.)
    scripts/wine-run build/package/wine64 "build/$(preset_of "$view")/bin/typelib_script.exe" \
      "Z:$(realpath "$work/$view/PelmoHelper.dll" | tr / '\\')" > "$work/$view-typelib.rgs"
    typelib_refs=(--define "TYPELIB=[#$file_id]" --define "HELPDIR=[$folder_id]")
    "$pelmo" regscript export --wxs=wixl "${typelib_refs[@]}" --only 'HKCR\Interface' --only "HKCR\\TypeLib\\*\\*\\*\\$platform" \
      "$work/$view-typelib.rgs" > "$work/$view-typelib.wxi"
    if [[ $view == "$shared_from" ]]; then
      "$pelmo" regscript export --wxs=wixl --module-ref "[!$file_id]" --except 'HKCR\CLSID' \
        --remove-registry "$removals" --component Shared "$script" > "$work/shared-class.wxi"
      "$pelmo" regscript export --wxs=wixl "${typelib_refs[@]}" --except 'HKCR\Interface' --except "HKCR\\TypeLib\\*\\*\\*\\$platform" \
        "$work/$view-typelib.rgs" > "$work/shared-typelib.wxi"
    fi
  done

  cp installer/PelmoHelper.wxs "$work/"
  (cd "$work" && wixl -a "$arch" -D Arch="$arch" -D ProductName="$product_name" -D Manufacturer="$manufacturer" \
    -D Version="$msi_version" -D UpgradeBelow="${msi_version%.*}.$((${msi_version##*.} + 1))" \
    -o package.msi PelmoHelper.wxs)
  # What wixl 0.101 cannot author: 8.3 short names of the files and folders,
  # and the files' version and language (the version block's; US English).
  msibuild "$work/package.msi" \
    -q "UPDATE File SET FileName = 'PELMOH~1.DLL|PelmoHelper.dll', Version = '$file_version', Language = '1033'"
  msibuild "$work/package.msi" -q "UPDATE Directory SET DefaultDir = 'PELMOH~1|PelmoHelper' WHERE DefaultDir = 'PelmoHelper'"
  [[ ! -e $removals ]] || msibuild "$work/package.msi" -i "$removals"
  [[ -z $sign_pfx ]] || scripts/sign.sh --pfx "$sign_pfx" ${timestamp:+--timestamp "$timestamp"} "$work/package.msi"
  written+=("$package")
  mv "$work/package.msi" "$package"
  echo "built $(realpath "$package") ($product_name ($arch) $version, installer version $msi_version)"
done
finished=yes
