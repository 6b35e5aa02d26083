#!/usr/bin/env bash
# Checks a built DLL against the rules for browser add-ons: ASLR, DEP and NO_SEH
# set, base relocations present, system DLLs only in the import table, and no
# section both writable and executable.
set -euo pipefail
objdump=$1
dll=$2
fail=0
headers=$("$objdump" -p "$dll")
sections=$("$objdump" -h "$dll")

chars=$(awk '/^DllCharacteristics/ {print $2}' <<<"$headers")
for flag in 0x0040:DYNAMIC_BASE 0x0100:NX_COMPAT 0x0400:NO_SEH; do
  bit=${flag%%:*}
  if (( (16#${chars#0x} & bit) == 0 )); then echo "missing DllCharacteristics flag ${flag#*:}"; fail=1; fi
done

# "Entry 5 <rva> <size> Base Relocation Directory": the size must not be zero.
reloc=$(awk '/Base Relocation Directory/ {print $4; exit}' <<<"$headers")
if [[ -z "$reloc" || "$reloc" =~ ^0+$ ]]; then echo "base relocation directory is empty"; fail=1; fi

system_dlls='^(kernel32|user32|advapi32|ole32|oleaut32|msvcrt|shell32|shlwapi|gdi32|comctl32|uuid)\.dll$'
while read -r name; do
  lower=${name,,}
  if [[ ! "$lower" =~ $system_dlls ]]; then echo "imports a non-system DLL: $name"; fail=1; fi
done < <(awk '/DLL Name:/ {print $3}' <<<"$headers")

# objdump -h prints flags on the line after each section; CODE sections must not be writable.
if awk '/^ *[0-9]+ / {name=$2; next} /CODE/ && !/READONLY/ {print name; bad=1} END {exit !bad}' <<<"$sections"; then
  echo "a section is writable and executable"; fail=1
fi

if (( fail )); then exit 1; fi
echo "image checks passed: DllCharacteristics $chars, relocations $reloc, imports: $(awk '/DLL Name:/ {printf "%s ", $3}' <<<"$headers")"
