#!/usr/bin/env bash
# The shipped DLLs' language detection under wine, against the floor of
# reading the same file in the same process (bench/windows/detection_floor.cpp):
# builds both Release DLLs and the client for each bitness, runs each client
# in a wine prefix of its own (it writes the registry value it needs there)
# and prints one table per bitness. Targets: detection / floor at most 1.3
# for x86 and 1.2 for x64 in every cell.
# Usage: scripts/bench-windows.sh [ROUNDS] [--update-readme]   (default 21 rounds;
#        scripts/bench.sh --windows [--rounds N] [--update-readme] calls it)
# Results: build/bench-results-windows/{x86,x64}.md. A round takes about half
# a second per bitness. Exit status: 0 when every target holds, 1 when one does not.
set -euo pipefail
cd "$(dirname "$(realpath "$0")")/.."
. scripts/bench-rounds-arguments.sh
scripts/install-deps.sh tests

out=build/bench-results-windows
mkdir -p "$out"
for arch in x86 x64; do
  case $arch in
    x86) preset=windows; triple=i686-w64-mingw32; prefix=build/windows/wine-bench; bound=1.3 ;;
    x64) preset=windows-x64; triple=x86_64-w64-mingw32; prefix=build/windows-x64/wine64-bench; bound=1.2 ;;
  esac
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "${JOBS:-4}" --target PelmoHelper >/dev/null
  "$triple-g++-posix" -std=c++17 -O2 -Wall -Wextra -municode -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -I. -I"build/$preset/identity" \
    bench/windows/detection_floor.cpp bench/settings_file.cpp -lole32 -loleaut32 -luuid -static \
    -o "$out/detection_floor-$arch.exe"
  dll=$(realpath "build/$preset/bin/PelmoHelper.dll")
  echo "bench: $arch, $rounds rounds" >&2
  status=0
  scripts/wine-run "$prefix" "$out/detection_floor-$arch.exe" "Z:${dll//\//\\}" "$rounds" "$bound" \
    > "$out/$arch.md" || status=$?
  (( status == 0 || status == 3 )) || { cat "$out/$arch.md"; echo "the $arch client failed ($status)" >&2; exit 1; }
  echo "$arch (\`PelmoHelper.dll\` $(stat -c %s "$dll") bytes stripped):"
  echo
  cat "$out/$arch.md"
  echo
done | tee "$out/tables.md"

if (( update )); then
  {
    sed -n '1,/<!-- windows begin -->/p' bench/README.md
    echo
    echo "Run on $(date -u '+%Y-%m-%d %H:%M UTC') with \`scripts/bench.sh --windows --rounds $rounds --update-readme\`."
    echo
    cat "$out/tables.md"
    sed -n '/<!-- windows end -->/,$p' bench/README.md
  } > "$out/README.md"
  cp "$out/README.md" bench/README.md
  echo "wrote bench/README.md"
fi
# The clients' verdicts (a pipe stage cannot hand back a variable).
if grep -q "missed in" "$out"/x86.md "$out"/x64.md; then exit 1; fi
