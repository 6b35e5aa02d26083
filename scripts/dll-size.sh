#!/usr/bin/env bash
# What takes the space in a built PelmoHelper.dll: its sections (from the
# stripped DLL itself) and the largest contributors to its code and data (from
# the linker's map, written beside the DLL in a Release build), as Markdown.
# Usage: scripts/dll-size.sh BUILD_DIR [COUNT]   (e.g. build/windows, build/windows-x64)
set -euo pipefail
build=$1
count=${2:-12}
dll=$build/bin/PelmoHelper.dll
map=$build/bin/PelmoHelper.map
[[ -f $dll && -f $map ]] || { echo "no $dll with its map $map (build the Release preset)" >&2; exit 1; }
format=$(objdump -f "$dll" 2>/dev/null | awk '/file format/ {print $NF; exit}') || true
case $format in
  pei-x86-64) objdump=x86_64-w64-mingw32-objdump ;;
  *) objdump=i686-w64-mingw32-objdump ;;
esac
format=$("$objdump" -f "$dll" | awk '/file format/ {print $NF; exit}')

echo "\`$dll\` ($format): $(stat -c %s "$dll") bytes on disk, debug information in \`PelmoHelper.dll.debug\` ($(stat -c %s "$dll.debug") bytes)."
echo
echo "| section | bytes |"
echo "|---|---:|"
"$objdump" -h "$dll" | awk '
  function hex(s,   i, v) { v = 0; s = tolower(s); for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return v }
  /^ *[0-9]+ / { printf "| `%s` | %d |\n", $2, hex($3) }'
echo
# The map lists each input section as " .name  0xADDR  0xSIZE  file", or the
# name alone on one line and the rest on the next; discarded sections come
# before the memory map and are skipped. One line per input: bytes, code, name.
inputs=$(awk '
  function hex(s,   i, v) { v = 0; s = tolower(substr(s, 3)); for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return v }
  function add(section, size, file,   name) {
    name = file; sub(/^.*\//, "", name)
    if (name ~ /^lib.*\.a\(/) { sub(/\.o\)$|\.obj\)$/, ")", name) }
    else sub(/\.obj$/, "", name)
    total[name] += size
    if (section ~ /^\.text/) code[name] += size
  }
  /^Linker script and memory map/ { on = 1; next }
  !on { next }
  pending != "" {
    if ($1 ~ /^0x/ && $2 ~ /^0x/ && NF >= 3) add(pending, hex($2), $3)
    pending = ""
  }
  /^ \.(text|rdata|data|bss|eh_frame|pdata|xdata)/ {
    if (NF >= 4 && $2 ~ /^0x/) add($1, hex($3), $4)
    else if (NF == 1) pending = $1
  }
  END { for (name in total) if (total[name] > 0) printf "%d %d %s\n", total[name], code[name], name }' "$map" | sort -rn)

echo "By library (code, read-only data, unwind tables and data each brings in, from the link map):"
echo
echo "| library | bytes | of which code |"
echo "|---|---:|---:|"
awk '{ lib = $3; sub(/\(.*$/, "", lib); total[lib] += $1; code[lib] += $2 }
     END { for (lib in total) printf "%d %d %s\n", total[lib], code[lib], lib }' <<<"$inputs" |
  sort -rn | awk '{ printf "| `%s` | %d | %d |\n", $3, $1, $2 }'
echo
echo "The $count largest inputs:"
echo
echo "| input | bytes | of which code |"
echo "|---|---:|---:|"
head -n "$count" <<<"$inputs" | awk '{ printf "| `%s` | %d | %d |\n", $3, $1, $2 }'
