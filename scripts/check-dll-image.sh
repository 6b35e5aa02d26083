#!/usr/bin/env bash
# Checks a built DLL against the rules for browser add-ons: ASLR and DEP set
# (the 32-bit image also NO_SEH, the 64-bit one also HIGH_ENTROPY_VA and not
# NO_SEH: it unwinds by its exception tables), base relocations present, system DLLs only in the import table, no
# section both writable and executable, and the 32-bit image built for SSE2; and against what the module must carry:
# exactly the exports of its .def file, the message table (RT_RCDATA) and the
# registry script (REGISTRY) by their ids in resource_ids.h, the type library
# (TYPELIB 1) and a version block that says "OLESelfRegister" = "yes".
set -euo pipefail
objdump=$1
dll=$2
resources_dir=$(dirname "$(realpath "$0")")/../resources
fail=0
# "#define NAME 101" in resource_ids.h.
resource_id() { sed -n "s/^#define $1 \\([0-9]*\\)\$/\\1/p" "$resources_dir/resource_ids.h"; }
# The names under EXPORTS in the .def file, sorted.
def_exports() { sed -n '/^EXPORTS/,$ s/^[[:space:]]\{1,\}\([A-Za-z_][A-Za-z0-9_]*\).*/\1/p' "$resources_dir/PelmoHelper.def" | sort | tr '\n' ' '; }
headers=$("$objdump" -p "$dll")
sections=$("$objdump" -h "$dll")

# "file format pei-i386" or "pei-x86-64": the flags the image must carry differ.
format=$("$objdump" -f "$dll" | awk '/file format/ {print $NF; exit}')
case $format in
  pei-i386) wanted_flags=(0x0040:DYNAMIC_BASE 0x0100:NX_COMPAT 0x0400:NO_SEH); unwanted_flags=() ;;
  pei-x86-64) wanted_flags=(0x0020:HIGH_ENTROPY_VA 0x0040:DYNAMIC_BASE 0x0100:NX_COMPAT); unwanted_flags=(0x0400:NO_SEH) ;;
  *) echo "not a Windows DLL for x86 or x64: $format"; exit 1 ;;
esac
chars=$(awk '/^DllCharacteristics/ {print $2}' <<<"$headers")
for flag in "${wanted_flags[@]}"; do
  bit=${flag%%:*}
  if (( (16#${chars#0x} & bit) == 0 )); then echo "missing DllCharacteristics flag ${flag#*:}"; fail=1; fi
done
for flag in "${unwanted_flags[@]}"; do
  bit=${flag%%:*}
  if (( (16#${chars#0x} & bit) != 0 )); then echo "DllCharacteristics flag ${flag#*:} must not be set"; fail=1; fi
done

# The 32-bit baseline is SSE2 (README, "Builds"): the language detection's
# text scans compile to its 16-bit vector compares.
if [[ $format == pei-i386 ]] && ! grep -q 'pcmpeqw' <<<"$("$objdump" -d "$dll")"; then
  echo "the 32-bit image is not built for SSE2 (no pcmpeqw in its code)"; fail=1
fi

# "Entry 5 <rva> <size> Base Relocation Directory": the size must not be zero.
reloc=$(awk '/Base Relocation Directory/ {print $4; exit}' <<<"$headers")
if [[ -z "$reloc" || "$reloc" =~ ^0+$ ]]; then echo "base relocation directory is empty"; fail=1; fi

system_dlls='^(kernel32|user32|advapi32|ole32|oleaut32|msvcrt|shell32|shlwapi|gdi32|comctl32|uuid)\.dll$'
while read -r name; do
  lower=${name,,}
  if [[ ! "$lower" =~ $system_dlls ]]; then echo "imports a non-system DLL: $name"; fail=1; fi
done < <(awk '/DLL Name:/ {print $3}' <<<"$headers")

# The stack protector's guard is seeded without a cryptographic provider
# (module/stack_guard.cpp): acquiring one loads its libraries into every host.
if grep -Eq '[[:space:]]Crypt(AcquireContext|GenRandom|ReleaseContext)' <<<"$headers"; then
  echo "imports a cryptographic provider's functions (CryptAcquireContext...)"; fail=1
fi

# objdump -h prints flags on the line after each section; CODE sections must not be writable.
if awk '/^ *[0-9]+ / {name=$2; next} /CODE/ && !/READONLY/ {print name; bad=1} END {exit !bad}' <<<"$sections"; then
  echo "a section is writable and executable"; fail=1
fi

# The export name table, sorted as the linker writes it.
exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && NF == 0 {exit} on {print $NF}' <<<"$headers" | sort | tr '\n' ' ')
expected_exports=$(def_exports)
if [[ "$exports" != "$expected_exports" ]]; then echo "exports are not exactly the .def's $expected_exports: $exports"; fail=1; fi

# The resource directory as type:id pairs. objdump indents a type entry by 3
# spaces and an id entry by 5; numeric types come as hex (10 RT_RCDATA, 16 RT_VERSION).
resources=
while read -r type id; do
  [[ $type == 0x* ]] && type=$((16#${type#0x}))
  resources+="$type:$((16#${id#0x})) "
done < <(awk '
  /^[0-9a-f]+   Entry: name:/ { type=$0; sub(/.*\]: /, "", type); sub(/,.*/, "", type); next }
  /^[0-9a-f]+   Entry: ID:/   { type=$4; sub(/,/, "", type); next }
  /^[0-9a-f]+     Entry: ID:/ { id=$4; sub(/,/, "", id); print type, id }
' <<<"$headers")
for wanted in "10:$(resource_id IDR_MESSAGE_TABLE)" "REGISTRY:$(resource_id IDR_REGISTRY_SCRIPT)" TYPELIB:1 16:1; do
  if [[ " $resources" != *" $wanted "* ]]; then echo "resource $wanted is missing (has: $resources)"; fail=1; fi
done

# "OLESelfRegister" and "yes" as the version block stores them: UTF-16LE, each
# zero-terminated, the value aligned to 32 bits.
hex=$(od -An -tx1 -v "$dll" | tr -d ' \n')
key=$(printf 'OLESelfRegister' | od -An -tx1 -v | tr -d ' \n' | sed 's/../&00/g')0000
yes=$(printf 'yes' | od -An -tx1 -v | tr -d ' \n' | sed 's/../&00/g')0000
if ! grep -Eq "$key(0000)?$yes" <<<"$hex"; then echo "no \"OLESelfRegister\" = \"yes\" in the version block"; fail=1; fi

if (( fail )); then exit 1; fi
echo "image checks passed: $format, DllCharacteristics $chars, relocations $reloc, imports: $(awk '/DLL Name:/ {printf "%s ", $3}' <<<"$headers")"
echo "exports: $exports; resources: $resources; OLESelfRegister = yes"
