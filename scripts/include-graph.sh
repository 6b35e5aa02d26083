#!/usr/bin/env bash
# The include graph between the product's folders, one "from -> to (count)" line
# per pair, then a check that every include runs down the layering:
#   regex, platform  <  localization, registrar  <  button  <  module
# (tools, tests, bench and fuzz sit beside and may include any of them; resources
# holds only ids and resource scripts and may be included from any layer).
# Exits non-zero, naming the offending files, when an include runs up or sideways.
set -euo pipefail
cd "$(dirname "$(realpath "$0")")/.."

declare -A rank=([regex]=0 [platform]=0 [localization]=1 [registrar]=1 [button]=2 [module]=3)
folders="regex platform localization registrar button module tools tests bench fuzz"

edges=$(for from in $folders; do
  find "$from" -name '*.h' -o -name '*.cpp' | sort | while read -r file; do
    sed -n 's/^#include "\([a-z_]*\)\/[^"]*".*/\1/p' "$file" | sort -u | while read -r to; do
      [[ $to != "$from" ]] && echo "$from $to $file"
    done
  done
done)

echo "folder includes (from -> to: files)"
awk '{print $1, $2}' <<<"$edges" | sort | uniq -c | awk '{printf "  %-13s -> %-13s %3d\n", $2, $3, $1}'

bad=0
while read -r from to file; do
  [[ -z $from ]] && continue
  [[ $to == resources ]] && continue
  [[ -z ${rank[$from]+x} ]] && continue  # tools, tests, bench, fuzz: beside the layers
  if [[ -z ${rank[$to]+x} ]] || (( rank[$to] >= rank[$from] )); then
    echo "against the layering: $file includes $to/"
    bad=1
  fi
done <<<"$edges"
if (( bad == 0 )); then echo "every include runs down the layering"; fi
exit $bad
