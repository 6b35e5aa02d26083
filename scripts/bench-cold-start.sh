#!/usr/bin/env bash
# What a browser measures of the button: its cold start under wine, against a
# minimal in-process server built with the same compiler and flags
# (bench/windows/cold_start.cpp, minimal_server.cpp). Builds both Release DLLs
# and the client for each bitness, runs the client in a wine prefix of its own
# (it registers both servers there) and prints one table per bitness.
# Target: cold start at most 1.2 x the minimal server's (median of the per-round
# ratios), both bitnesses.
# Usage: scripts/bench-cold-start.sh [ROUNDS] [--update-readme]   (default 21 rounds;
#        scripts/bench.sh --windows [--rounds N] [--update-readme] calls it)
# Results: build/bench-results-windows/cold-{x86,x64}.md; --update-readme writes
# the tables into bench/README.md and the summary into README.md. A round starts four
# processes per bitness. Exit status: 0 when the target holds, 1 when it does not.
set -euo pipefail
cd "$(dirname "$(realpath "$0")")/.."
. scripts/bench-rounds-arguments.sh
bound=1.2
scripts/install-deps.sh tests

out=build/bench-results-windows
mkdir -p "$out"
for arch in x86 x64; do
  case $arch in
    x86) preset=windows; prefix=build/windows/wine-coldstart ;;
    x64) preset=windows-x64; prefix=build/windows-x64/wine64-coldstart ;;
  esac
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "${JOBS:-4}" --target cold_start >/dev/null
  bin=$(realpath "build/$preset/bin")
  echo "bench: cold start, $arch, $rounds rounds" >&2
  status=0
  scripts/wine-run "$prefix" "$bin/cold_start.exe" "Z:${bin//\//\\}\\PelmoHelper.dll" \
    "Z:${bin//\//\\}\\minimal_server.dll" "$rounds" "$bound" > "$out/cold-$arch.md" || status=$?
  (( status == 0 || status == 3 )) || { cat "$out/cold-$arch.md"; echo "the $arch client failed ($status)" >&2; exit 1; }
  echo "$arch (\`PelmoHelper.dll\` $(stat -c %s "$bin/PelmoHelper.dll") bytes, the minimal server $(stat -c %s "$bin/minimal_server.dll")):"
  echo
  cat "$out/cold-$arch.md"
  echo
done | tee "$out/cold-tables.md"
(( PIPESTATUS[0] == 0 )) || exit 1

if (( update )); then
  # The tables replace what stands between the cold-start markers.
  stamp="Run on $(date -u '+%Y-%m-%d %H:%M UTC') with \`scripts/bench.sh --windows --rounds $rounds --update-readme\`."
  awk -v stamp="$stamp" -v tables="$out/cold-tables.md" '
    /<!-- cold start end -->/ { skip = 0 }
    !skip { print }
    /<!-- cold start begin -->/ {
      print ""; print stamp; print ""
      while ((getline line < tables) > 0) print line
      skip = 1
    }' bench/README.md > "$out/README.md"
  cp "$out/README.md" bench/README.md
  # The README's summary: the cold-start row of each bitness, in ms.
  for arch in x86 x64; do
    awk -F' [|] ' -v arch=$arch '/^[|] CoCreateInstance/ {
      sub(/ /, " ms ", $2); sub(/ /, " ms ", $3); print "| " arch " | " $2 " | " $3 " | " $4 }' "$out/cold-$arch.md"
  done > "$out/summary.md"
  awk -v summary="$out/summary.md" '
    /<!-- cold start summary end -->/ { skip = 0 }
    !skip { print }
    /<!-- cold start summary begin -->/ {
      print "| | PelmoHelper.dll | minimal server | ratio |"; print "|---|---:|---:|---:|"
      while ((getline line < summary) > 0) print line
      skip = 1
    }' README.md > "$out/README.top.md"
  cp "$out/README.top.md" README.md
  echo "wrote bench/README.md and README.md"
fi
# The clients' verdicts (a pipe stage cannot hand back a variable).
if grep -q "missed" "$out"/cold-x86.md "$out"/cold-x64.md; then exit 1; fi
