#!/usr/bin/env bash
# pelmo regscript export --wxs: the WiX include compared byte for byte.
# Usage: regscript_wxs_test.sh PATH/TO/pelmo
pelmo=$1
# shellcheck source=../support/check.sh
. "$(dirname "$0")/../support/check.sh"

# expect_lines NAME EXIT STDOUT STDERR -- COMMAND...: check.sh's expect, with
# STDERR given as its lines without the last line end.
expect_lines() { local err=$4; expect "$1" "$2" "$3" "${err:+$err$'\n'}" "${@:5}"; }

schemas=$(cd "$(dirname "$0")" && pwd)/wix_shape
xml_head='<?xml version="1.0" encoding="utf-8"?>'
head="$xml_head
<Include>"

# Values of the three types, braces and brackets escaped in keys, names and
# values, the module reference and a --define put in unescaped (quotes doubled
# in the script as the module binds them), XML's specials, keys without values
# (removed again at uninstallation, kept for NoRemove), a ForceRemove; roots in
# table order.
printf "HKCU { Top { val T = s x } }\r\nHKCR\r\n{\r\n\tNoRemove CLSID\r\n\t{\r\n\t\tForceRemove {5E0C} = s '{5E0C} [x] %%%%'\r\n\t\t{\r\n\t\t\tInprocServer32 = s '%%MODULE%%'\r\n\t\t\tval '[n]' = d '10'\r\n\t\t\tval B = b '0A1b'\r\n\t\t\tval E = s ''\r\n\t\t\tval X = s '<a & \"b\">\tc'\r\n\t\t\tval H = s '{%%HELPDIR%%}'\r\n\t\t\t'Programmable'\r\n\t\t}\r\n\t\tNoRemove Kept\r\n\t}\r\n}\r\n" > "$work/app.rgs"
app=(--module-ref "[!O'B.dll]" --define HELPDIR=[INSTALLDIR] "$work/app.rgs")
values='  <RegistryValue Root="HKCR" Key="CLSID\[\{]5E0C[\}]" Type="string" Value="[\{]5E0C[\}] [\[]x[\]] %" />
  <RegistryValue Root="HKCR" Key="CLSID\[\{]5E0C[\}]" Name="B" Type="binary" Value="BINARY" />
  <RegistryValue Root="HKCR" Key="CLSID\[\{]5E0C[\}]" Name="E" Type="string" Value="" />
  <RegistryValue Root="HKCR" Key="CLSID\[\{]5E0C[\}]" Name="H" Type="string" Value="[\{][INSTALLDIR][\}]" />
  <RegistryValue Root="HKCR" Key="CLSID\[\{]5E0C[\}]" Name="X" Type="string" Value="&lt;a &amp; &quot;b&quot;&gt;&#x9;c" />
  <RegistryValue Root="HKCR" Key="CLSID\[\{]5E0C[\}]" Name="[\[]n[\]]" Type="integer" Value="10" />
  <RegistryValue Root="HKCR" Key="CLSID\[\{]5E0C[\}]\InprocServer32" Type="string" Value="[!O'"'"'B.dll]" />'
top='  <RegistryValue Root="HKCU" Key="Top" Name="T" Type="string" Value="x" />'

# wixl: what wixl 0.101 builds, unchanged: binary with its "#x", empty keys as
# Name="*" and "+"; the ForceRemove goes to --force-removes FILE.
expect_lines wixl 0 "$head
  <RegistryValue Root=\"HKCR\" Key=\"CLSID\\Kept\" Name=\"+\" Type=\"string\" Value=\"\" />
${values/BINARY/#x0a1b}
  <RegistryValue Root=\"HKCR\" Key=\"CLSID\\[\\{]5E0C[\\}]\\Programmable\" Name=\"*\" Type=\"string\" Value=\"\" />
$top
</Include>
" '' -- "$pelmo" regscript export --wxs=wixl --force-removes "$work/removes.tsv" "${app[@]}"
expect_lines wixl-force-removes 0 $'HKCR\tCLSID\\[\\{]5E0C[\\}]\t6:3\n' '' -- cat "$work/removes.tsv"
# Without the list the mark would be lost: the export refuses.
expect_lines wixl-force-remove-unlisted 1 '' 'error at 6:3: ForceRemove HKEY_CLASSES_ROOT\CLSID\{5E0C}: wixl has no element that removes a key at installation; --remove-registry FILE --component ID writes it as a RemoveRegistry table row (--force-removes FILE lists it)' \
  -- "$pelmo" regscript export --wxs=wixl "${app[@]}"

# --remove-registry FILE --component ID: the RemoveRegistry table's rows as an
# .idt file msibuild imports (CR LF, the table's three header lines first),
# the root as the table's code; exports for several components add to one
# file, each component's rows numbered on (in the order the script names the
# keys); a part without a ForceRemove
# writes no file.
printf 'HKLM { ForceRemove Software { ForceRemove A } } HKCU { ForceRemove B } HKU { ForceRemove C }' > "$work/roots.rgs"
idt=$work/RemoveRegistry.idt
rows() { local row; printf 'RemoveRegistry\tRoot\tKey\tName\tComponent_\r\ns72\ti2\tl255\tL255\ts72\r\nRemoveRegistry\tRemoveRegistry\r\n'
  for row in "$@"; do printf '%s\r\n' "$row"; done; }
remove_rows=(
  "none|--only HKCR|$work/roots.rgs|"
  "class|--only HKCR|$work/app.rgs|ForceRemove.Class64.1	0	CLSID\[\{]5E0C[\}]	-	Class64"
  "roots|--except HKCR|$work/roots.rgs|ForceRemove.Shared.1	2	Software	-	Shared|ForceRemove.Shared.2	2	Software\A	-	Shared|ForceRemove.Shared.3	1	B	-	Shared|ForceRemove.Shared.4	3	C	-	Shared"
  "added|--only HKCR|$work/app.rgs|ForceRemove.Class32.1	0	CLSID\[\{]5E0C[\}]	-	Class32"
  "numbered-on|--only HKLM|$work/roots.rgs|ForceRemove.Shared.5	2	Software	-	Shared|ForceRemove.Shared.6	2	Software\A	-	Shared"
)
declare -A component_of=([none]=Shared [class]=Class64 [roots]=Shared [added]=Class32 [numbered-on]=Shared)
expected_rows=()
for row in "${remove_rows[@]}"; do
  IFS='|' read -r name part script _ <<<"$row"
  IFS='|' read -r -a new <<<"${row#*|*|*|}"
  expected_rows+=("${new[@]}")
  "$pelmo" regscript export --wxs=wixl --module-ref x --define HELPDIR=y $part --remove-registry "$idt" \
    --component "${component_of[$name]}" "$script" >/dev/null || fail "remove-registry $name: the export failed"
  if (( ${#expected_rows[@]} == 0 )); then
    check "remove-registry $name: no file" test ! -e "$idt"
  else
    expect "remove-registry-$name" 0 "$(rows "${expected_rows[@]}")"$'\n' '' -- cat "$idt"
  fi
done
# msibuild imports the file as the table (the header as a package holds it).
if command -v msibuild >/dev/null && command -v wixl >/dev/null; then
  printf '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi"><Product Id="*" Name="P" Manufacturer="M" Version="1.0.0" Language="1033" UpgradeCode="7C1E5B0A-3D42-4E8F-9A16-2B5D80C4E7A2"><Package InstallerVersion="200" Compressed="yes" /><Directory Id="TARGETDIR" Name="SourceDir"><Component Id="Shared" Guid="7C1E5B0A-3D42-4E8F-9A16-2B5D80C4E7A3"><RegistryValue Root="HKCU" Key="K" Type="string" Value="v" KeyPath="yes" /></Component></Directory><Feature Id="F" Level="1"><ComponentRef Id="Shared" /></Feature></Product></Wix>' > "$work/p.wxs"
  table=$(cat "$idt"; echo .)
  (cd "$work" && wixl -o p.msi p.wxs) && msibuild "$work/p.msi" -i "$idt" &&
    expect remove-registry-imported 0 "${table%.}" '' -- msiinfo export "$work/p.msi" RemoveRegistry
else
  echo "skipped: remove-registry-imported (no wixl or msibuild)"
fi
# --hkmu-classes: HKCR keys as HKMU\Software\Classes (the machine's classes
# per machine, the user's per user), in the include and in the RemoveRegistry
# rows (root -1); the other roots as they are; the WiX dialects take it too.
printf 'HKCR { ForceRemove A = s x { B } } HKCU { C = s y }' > "$work/hkmu.rgs"
expect_lines hkmu-classes 0 "$head
  <RegistryValue Root=\"HKMU\" Key=\"Software\\Classes\\A\" Type=\"string\" Value=\"x\" />
  <RegistryValue Root=\"HKMU\" Key=\"Software\\Classes\\A\\B\" Name=\"*\" Type=\"string\" Value=\"\" />
  <RegistryValue Root=\"HKCU\" Key=\"C\" Type=\"string\" Value=\"y\" />
</Include>
" '' -- "$pelmo" regscript export --wxs=wixl --hkmu-classes --remove-registry "$work/hkmu.idt" --component K "$work/hkmu.rgs"
expect hkmu-classes-rows 0 "$(rows 'ForceRemove.K.1	-1	Software\Classes\A	-	K')"$'\n' '' -- cat "$work/hkmu.idt"
expect_lines remove-registry-component 2 '' "pelmo regscript: --remove-registry '$idt': the component '9x' is no installer identifier (a letter or _, then letters, digits, _ and ., at most 50)" \
  -- "$pelmo" regscript export --wxs=wixl --module-ref x --define HELPDIR=y --remove-registry "$idt" --component 9x "$work/app.rgs"
printf 'other\r\n' > "$work/other.idt"
expect_lines remove-registry-other-file 2 '' "pelmo regscript: --remove-registry '$work/other.idt': it is not the RemoveRegistry table this option writes" \
  -- "$pelmo" regscript export --wxs=wixl --module-ref x --define HELPDIR=y --remove-registry "$work/other.idt" --component C "$work/app.rgs"

# The WiX toolset, v4 and later (the default) and v3: the namespace, binary
# as hex digits only, empty keys as RegistryKey, the ForceRemove first.
wix4="$xml_head
<Include xmlns=\"http://wixtoolset.org/schemas/v4/wxs\">
  <RemoveRegistryKey Root=\"HKCR\" Key=\"CLSID\\[\\{]5E0C[\\}]\" Action=\"removeOnInstall\" />
  <RegistryKey Root=\"HKCR\" Key=\"CLSID\\Kept\" ForceCreateOnInstall=\"yes\" />
${values/BINARY/0a1b}
  <RegistryKey Root=\"HKCR\" Key=\"CLSID\\[\\{]5E0C[\\}]\\Programmable\" ForceCreateOnInstall=\"yes\" ForceDeleteOnUninstall=\"yes\" />
$top
</Include>
"
expect_lines wix4 0 "$wix4" '' -- "$pelmo" regscript export --wxs=wix4 "${app[@]}"
expect_lines wix4-default 0 "$wix4" '' -- "$pelmo" regscript export --wxs "${app[@]}"
# WiX v3: the same elements under v3's namespace (3.14 deprecates
# RegistryKey/@Action, so the v4 attributes).
expect_lines wix3 0 "${wix4/http:\/\/wixtoolset.org\/schemas\/v4\/wxs/http://schemas.microsoft.com/wix/2006/wi}" '' \
  -- "$pelmo" regscript export --wxs=wix3 "${app[@]}"

# The XML shape of each WiX dialect, against the elements and attributes the
# toolset's documentation gives (wix_shape/*.xsd): every element and
# attribute known, enumerations in range, no empty Key or Name; binary data as
# hex digits only (the toolset adds its own #x).
printf "HKCR { A = b 00ff { B { val V = b '' } NoRemove C } } HKLM { Software { ForceRemove X } Delete Y = s x Y }" > "$work/shape.rgs"
fits_schema() { xmllint --noout --schema "$1" "$2" 2>"$work/xmllint" || { cat "$work/xmllint"; false; }; }
for dialect in wix4 wix3; do
  out=$work/$dialect.wxi
  "$pelmo" regscript export --wxs=$dialect "$work/app.rgs" "${app[@]:0:4}" > "$out" &&
    "$pelmo" regscript export --wxs=$dialect "$work/shape.rgs" > "$work/$dialect-shape.wxi"
  for file in "$out" "$work/$dialect-shape.wxi"; do
    check "$dialect: $(basename "$file") fits the schema" fits_schema "$schemas/$dialect.xsd" "$file"
    check "$dialect: $(basename "$file") holds binary values as hex digits only" \
      bash -c '! grep "Type=\"binary\"" "$1" | grep -qv "Value=\"[0-9a-f]*\""' _ "$file"
  done
done
"$pelmo" regscript export --wxs --hkmu-classes "$work/hkmu.rgs" > "$work/hkmu-wix4.wxi"
check "hkmu-classes: the wix4 include fits the schema" fits_schema "$schemas/wix4.xsd" "$work/hkmu-wix4.wxi"
check "hkmu-classes: its removal is under HKMU too" grep -q 'RemoveRegistryKey Root="HKMU" Key="Software\\Classes\\A"' "$work/hkmu-wix4.wxi"
expect_lines shape-wix4 0 "$xml_head
<Include xmlns=\"http://wixtoolset.org/schemas/v4/wxs\">
  <RemoveRegistryKey Root=\"HKLM\" Key=\"Software\\X\" Action=\"removeOnInstall\" />
  <RemoveRegistryKey Root=\"HKLM\" Key=\"Y\" Action=\"removeOnInstall\" />
  <RegistryValue Root=\"HKCR\" Key=\"A\" Type=\"binary\" Value=\"00ff\" />
  <RegistryValue Root=\"HKCR\" Key=\"A\\B\" Name=\"V\" Type=\"binary\" Value=\"\" />
  <RegistryKey Root=\"HKCR\" Key=\"A\\C\" ForceCreateOnInstall=\"yes\" />
  <RegistryKey Root=\"HKLM\" Key=\"Software\\X\" ForceCreateOnInstall=\"yes\" ForceDeleteOnUninstall=\"yes\" />
  <RegistryKey Root=\"HKLM\" Key=\"Y\" ForceCreateOnInstall=\"yes\" ForceDeleteOnUninstall=\"yes\" />
</Include>
" '' -- cat "$work/wix4-shape.wxi"

# MODULE is bound only by --module-ref: a script that uses it needs the option.
printf "HKCR { A = s '%%MODULE%%' }" > "$work/module.rgs"
expect_lines module-ref-missing 2 '' "pelmo regscript: the script uses %MODULE%: --wxs needs --module-ref REF, the MSI formatted reference to the server file (such as [!PelmoHelper.dll])
see pelmo regscript export --help" -- "$pelmo" regscript export --wxs "$work/module.rgs"
expect_lines module-ref-given 0 "$head
  <RegistryValue Root=\"HKCR\" Key=\"A\" Type=\"string\" Value=\"[#PelmoHelper.dll]\" />
</Include>
" '' -- "$pelmo" regscript export --wxs=wixl --module-ref=[#PelmoHelper.dll] "$work/module.rgs"
printf "HKCR { A = s x }" > "$work/plain.rgs"
expect_lines module-ref-unneeded 0 "$head
  <RegistryValue Root=\"HKCR\" Key=\"A\" Type=\"string\" Value=\"x\" />
</Include>
" '' -- "$pelmo" regscript export --wxs=wixl "$work/plain.rgs"

# A protected key is never removed, and a key named twice is removed once.
printf 'HKCR { ForceRemove CLSID { ForceRemove K ForceRemove k } Delete TypeLib }' > "$work/protected.rgs"
expect_lines protected 0 "$xml_head
<Include xmlns=\"http://wixtoolset.org/schemas/v4/wxs\">
  <RemoveRegistryKey Root=\"HKCR\" Key=\"CLSID\\K\" Action=\"removeOnInstall\" />
  <RegistryKey Root=\"HKCR\" Key=\"CLSID\\k\" ForceCreateOnInstall=\"yes\" ForceDeleteOnUninstall=\"yes\" />
</Include>
" '' -- "$pelmo" regscript export --wxs "$work/protected.rgs"

# wixl: a Delete of a key the package does not create: where, and exit 1.
# Deleting one it creates later is fine (the statement then only states the
# intent). The WiX toolset removes either at installation.
printf 'HKCR\n{\n  A = s x\n  Delete B\n}\n' > "$work/delete.rgs"
expect_lines delete 1 '' 'error at 4:3: Delete HKEY_CLASSES_ROOT\B: an installer table cannot delete a key before writing, and the package does not create this one' \
  -- "$pelmo" regscript export --wxs=wixl "$work/delete.rgs"
expect_lines delete-wix4 0 "$xml_head
<Include xmlns=\"http://wixtoolset.org/schemas/v4/wxs\">
  <RemoveRegistryKey Root=\"HKCR\" Key=\"B\" Action=\"removeOnInstall\" />
  <RegistryValue Root=\"HKCR\" Key=\"A\" Type=\"string\" Value=\"x\" />
</Include>
" '' -- "$pelmo" regscript export --wxs "$work/delete.rgs"
printf 'HKCR { Delete A  A = s x }' > "$work/recreate.rgs"
expect_lines delete-created 0 "$head
  <RegistryValue Root=\"HKCR\" Key=\"A\" Type=\"string\" Value=\"x\" />
</Include>
" '' -- "$pelmo" regscript export --wxs=wixl "$work/recreate.rgs"

# What a package cannot carry, and a script that does not register.
printf 'HKCC { A = s x }' > "$work/root.rgs"
expect_lines root 1 '' 'error: an installer'"'"'s Registry table has no root HKEY_CURRENT_CONFIG' -- "$pelmo" regscript export --wxs "$work/root.rgs"
printf "HKCR { A = s 'a\x01b' }" > "$work/control.rgs"
expect_lines control 1 '' 'error: the control character 0x01 cannot be written as XML (HKEY_CLASSES_ROOT\A)' -- "$pelmo" regscript export --wxs "$work/control.rgs"
printf "HKCR { A = s 'x }" > "$work/broken.rgs"
expect_lines broken 1 '' 'error 0x80020009 at 1:14: unclosed quote' -- "$pelmo" regscript export --wxs "$work/broken.rgs"
see='see pelmo regscript export --help'
expect_lines ref-without-wxs 2 '' "pelmo regscript: --module-ref needs --wxs
$see" -- "$pelmo" regscript export --module-ref x "$work/module.rgs"
expect_lines unknown-dialect 2 '' "pelmo regscript: unknown dialect 'wix5' (wix4, wix3 or wixl)
$see" -- "$pelmo" regscript export --wxs=wix5 "$work/plain.rgs"
expect_lines force-removes-not-wixl 2 '' "pelmo regscript: --force-removes needs --wxs=wixl
$see" -- "$pelmo" regscript export --wxs --force-removes x "$work/plain.rgs"
expect_lines hkmu-classes-without-wxs 2 '' "pelmo regscript: --hkmu-classes needs --wxs
$see" -- "$pelmo" regscript export --hkmu-classes "$work/plain.rgs"
for given in "--wxs --remove-registry x --component C" "--wxs=wixl --remove-registry x" "--wxs=wixl --component C"; do
  # shellcheck disable=SC2086
  expect_lines "remove-registry-usage ${given// /}" 2 '' "pelmo regscript: --remove-registry FILE and --component ID go together, with --wxs=wixl
$see" -- "$pelmo" regscript export $given "$work/plain.rgs"
done

finish
