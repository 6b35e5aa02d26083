#!/usr/bin/env bash
# What takes the space in a built PelmoHelper.dll: its sections (from the
# stripped DLL itself), the file's bytes by origin (our code, the C++ runtime,
# winpthreads, the C runtime's pieces, resources, the image's own tables), and
# the largest contributors to its code and data (from the linker's map, written
# beside the DLL in a Release build), as Markdown.
# Usage: scripts/dll-size.sh BUILD_DIR [COUNT]   (e.g. build/windows, build/windows-x64)
set -euo pipefail
usage="usage: scripts/dll-size.sh BUILD_DIR [COUNT]   (e.g. build/windows, build/windows-x64; COUNT largest contributors, default 12)"
case ${1:-} in
  -h|--help) echo "$usage"; exit 0 ;;
  ""|-*) echo "$usage" >&2; exit 2 ;;
esac
build=$1
count=${2:-12}
[[ $count =~ ^[1-9][0-9]*$ ]] || { printf '%s\n' "COUNT is a number (1 or more), not '$count'" "$usage" >&2; exit 2; }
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
    if (section !~ /^\.bss/) file_bytes[name] += size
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
  END { for (name in total) if (total[name] > 0) printf "%d %d %s %d\n", total[name], code[name], name, file_bytes[name] }' "$map" | sort -rn)

# By origin: the file's bytes, each input's sections that take file space
# (everything but .bss) under its origin, the image's own tables as whole
# sections, and what is left (headers, section and file alignment).
size=$(stat -c %s "$dll")
echo "By origin (the file's $size bytes):"
echo
echo "| origin | bytes | share |"
echo "|---|---:|---:|"
{
  awk '{ lib = $3; sub(/\(.*$/, "", lib)
         if (lib ~ /^libpelmo_/ || lib ~ /\.cpp$/) o = "our code (the libraries of this tree, the entry point and runtime stand-ins)"
         else if (lib == "libstdc++.a") o = "C++ runtime: libstdc++ (exceptions, operator new, std::map)"
         else if (lib == "libgcc_eh.a") o = "C++ runtime: the unwinder (libgcc_eh)"
         else if (lib == "libpthread.a" || lib ~ /^libwinpthread/) o = "winpthreads (the C++ runtime'"'"'s threads)"
         else if (lib ~ /^(libmingw32|libmingwex|libgcc|libmsvcrt|libssp)\.a$/ || lib ~ /^(dllcrt2|crtbegin|crtend)\.o$/) o = "C runtime: start-up, TLS callbacks, pseudo-relocations, helpers (mingw-w64 CRT, libgcc)"
         else if (lib ~ /^lib(uuid|kernel32|advapi32|ole32|oleaut32|user32|shell32|shlwapi|gdi32)\.a$/) o = "system libraries: import stubs, interface ids (libuuid)"
         else o = "other: " lib
         bytes[o] += $4 }
       END { for (o in bytes) printf "%d\t%s\n", bytes[o], o }' <<<"$inputs"
  "$objdump" -h "$dll" | awk '
    function hex(s,   i, v) { v = 0; s = tolower(s); for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return v }
    /^ *[0-9]+ / {
      if ($2 == ".rsrc") o = "resources (message table, registry script, type library, version block)"
      else if ($2 == ".idata") o = "import tables"
      else if ($2 == ".reloc") o = "base relocations"
      else if ($2 == ".edata") o = "export table"
      else if ($2 == ".CRT" || $2 == ".tls" || $2 == ".gnu_debuglink") o = "C runtime tables (.CRT, .tls) and the debug link"
      else next
      bytes[o] += hex($3) }
    END { for (o in bytes) printf "%d\t%s\n", bytes[o], o }'
} | sort -t$'\t' -k1,1rn | awk -F'\t' -v size="$size" '
  { printf "| %s | %d | %.1f %% |\n", $2, $1, 100 * $1 / size; sum += $1 }
  END { printf "| PE headers, section and file alignment | %d | %.1f %% |\n", size - sum, 100 * (size - sum) / size }'
echo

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
