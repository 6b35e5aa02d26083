#!/usr/bin/env bash
# Builds the installer packages with wixl: build/package/PelmoHelper-x86.msi
# (and PelmoHelper-x64.msi where the 64-bit build exists). Each installs
# PelmoHelper.dll per machine into Program Files and writes the class
# registration through the package's own Registry table, generated from the
# module's registry script (`pelmo regscript export --wxs`) and from its type
# library (typelib_script.exe, run under wine): no self-registration, no custom
# action. Product name, manufacturer and version come from the version block.
# Usage: scripts/package.sh [--arch x86|x64] [--no-build] [--version V]
#                           [--script FILE] [--dll FILE] [--out FILE]
#   --arch      one package only (default: every architecture)
#   --no-build  use the builds as they are (build/host, build/windows[-x64])
#   --version, --script, --dll, --out   another version, registry script, module
#               file or package path than the built ones (one --arch only);
#               for the installer tests
set -euo pipefail
cd "$(dirname "$(realpath "$0")")/.."
root=$(pwd)

archs=()
build=yes
version=
script=resources/PelmoHelper.rgs
dll=
out=
while [[ $# -gt 0 ]]; do
  case $1 in
    --arch) archs+=("${2:?--arch needs x86 or x64}"); shift 2 ;;
    --no-build) build=no; shift ;;
    --version) version=${2:?--version needs a version}; shift 2 ;;
    --script) script=${2:?--script needs a file}; shift 2 ;;
    --dll) dll=${2:?--dll needs a file}; shift 2 ;;
    --out) out=${2:?--out needs a file}; shift 2 ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "package.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
preset_of() { [[ $1 == x86 ]] && echo windows || echo windows-x64; }
has_preset() { grep -q "\"name\": \"$1\"" CMakePresets.json; }
if [[ ${#archs[@]} -eq 0 ]]; then
  # Every architecture this tree builds.
  for arch in x86 x64; do has_preset "$(preset_of $arch)" && archs+=("$arch"); done
fi
for arch in "${archs[@]}"; do
  case $arch in x86|x64) ;; *) echo "package.sh: --arch is x86 or x64" >&2; exit 2 ;; esac
done
if [[ ${#archs[@]} -gt 1 && ( -n $version || -n $dll || -n $out ) ]]; then
  echo "package.sh: --version, --dll and --out need one --arch" >&2; exit 2
fi

if [[ $build == yes ]]; then
  scripts/install-deps.sh package
  cmake --preset host >/dev/null
  cmake --build --preset host --target pelmo >/dev/null
  for arch in "${archs[@]}"; do
    preset=$(preset_of "$arch")
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --target PelmoHelper typelib_script >/dev/null
  done
fi

pelmo=build/host/bin/pelmo
rc=resources/PelmoHelper.rc
# "VALUE "ProductName", "PelmoHelper Module"" and the like.
version_value() { sed -n "s/^ *VALUE \"$1\", \"\\(.*\\)\"\\r\\{0,1\\}$/\\1/p" "$rc" | head -n1; }
product_name=$(version_value ProductName)
manufacturer=$(version_value CompanyName)
product_version=$(version_value ProductVersion | tr -d ' ' | tr , .)
version=${version:-$product_version}
xml_text() { local t=${1//&/&amp;}; t=${t//</&lt;}; t=${t//>/&gt;}; echo "${t//\"/&quot;}"; }

# A script that does not hold up makes no package (nor leaves an older one):
# its line:column and out.
for arch in "${archs[@]}"; do rm -f "${out:-build/package/PelmoHelper-$arch.msi}"; done
if ! check=$("$pelmo" regscript check --define 'MODULE=C:\PROGRA~1\PelmoHelper\PELMOH~1.DLL' "$script"); then
  echo "package.sh: $script: $check" >&2
  exit 1
fi

for arch in "${archs[@]}"; do
  preset=$(preset_of "$arch")
  module=${dll:-build/$preset/bin/PelmoHelper.dll}
  package=${out:-build/package/PelmoHelper-$arch.msi}
  if [[ ! -f $module ]]; then echo "package.sh: $module is missing (build the $preset preset)" >&2; exit 1; fi
  work=build/package/$arch.work
  rm -rf "$work"
  mkdir -p "$work" "$(dirname "$package")"
  cp "$module" "$work/PelmoHelper.dll"

  # The class: %MODULE% is the installed file's short path, as the module binds it.
  # wixl has no element for ForceRemove: its keys are listed in force-removes.tsv.
  "$pelmo" regscript export --wxs=wixl --module-ref '[!PelmoHelper.dll]' --force-removes "$work/force-removes.tsv" \
    "$script" > "$work/class.wxi"
  # The type library, generated from the module's own library under wine:
  # the full path and its folder, as RegisterTypeLib is given them.
  win_module="Z:$(realpath "$work/PelmoHelper.dll" | tr / '\\')"
  # (One 64-bit prefix runs both architectures' programs.)
  scripts/wine-run build/package/wine64 "build/$preset/bin/typelib_script.exe" "$win_module" > "$work/typelib.rgs"
  "$pelmo" regscript export --wxs=wixl --define 'TYPELIB=[#PelmoHelper.dll]' --define 'HELPDIR=[INSTALLDIR]' \
    "$work/typelib.rgs" > "$work/typelib.wxi"

  if [[ $arch == x86 ]]; then
    upgrade_code=7C1E5B0A-3D42-4E8F-9A16-2B5D80C4E7A1
    component_guid=0B8D4F2E-6A13-4C97-B5E0-91F3C7A2D648
    program_files=ProgramFilesFolder
    win64=no
  else
    upgrade_code=E4A92C61-58B7-4F0D-8C3E-A6F1D97B2054
    component_guid=5F27A9C3-1E84-4B6D-A0F5-C83D26E9B171
    program_files=ProgramFiles64Folder
    win64=yes
  fi
  cat > "$work/PelmoHelper.wxs" <<EOF
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="$(xml_text "$product_name")" Manufacturer="$(xml_text "$manufacturer")"
           Version="$version" Language="1033" UpgradeCode="$upgrade_code">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"
             Description="$(xml_text "$product_name") ($arch)" />
    <MajorUpgrade DowngradeErrorMessage="A newer version of $(xml_text "$product_name") is already installed." />
    <Media Id="1" Cabinet="PelmoHelper.cab" EmbedCab="yes" />
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="$program_files">
        <Directory Id="INSTALLDIR" Name="PelmoHelper">
          <Component Id="PelmoHelper" Guid="$component_guid" Win64="$win64">
            <File Id="PelmoHelper.dll" Name="PelmoHelper.dll" Source="PelmoHelper.dll" KeyPath="yes" />
            <?include class.wxi ?>
            <?include typelib.wxi ?>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="PelmoHelper" Level="1">
      <ComponentRef Id="PelmoHelper" />
    </Feature>
  </Product>
</Wix>
EOF
  (cd "$work" && wixl -a "$arch" -o package.msi PelmoHelper.wxs)
  mv "$work/package.msi" "$package"
  echo "built $root/$package ($product_name $version, $arch)"
done
