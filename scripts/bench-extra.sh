#!/usr/bin/env bash
# The figures reported beside the settings-file benchmark, without targets:
# Translate throughput on 1, 2, 4 and 8 threads (host), the stripped size of
# PelmoHelper.dll, and DllGetClassObject + CreateInstance + SetSite latency
# under wine with a 64 KiB settings file. Results: build/bench-results-extra/
# extra.md; with --update-readme also written into bench/README.md.
set -euo pipefail
cd "$(dirname "$(realpath "$0")")/.."
usage="usage: scripts/bench-extra.sh [--update-readme] [BENCH_BUILD_DIR] [WINDOWS_BUILD_DIR]
  BENCH_BUILD_DIR    the bench build (default build/bench)
  WINDOWS_BUILD_DIR  the windows build (default build/windows); both are built
                     as needed, with \$JOBS jobs, else one per core
  --update-readme    also writes the figures into bench/README.md
Results: build/bench-results-extra/extra.md."
update=0
dirs=()
while (( $# > 0 )); do
  case $1 in
    --update-readme) update=1; shift ;;
    -h|--help) echo "$usage"; exit 0 ;;
    -*) printf 'bench-extra: unknown option %s\n%s\n' "$1" "$usage" >&2; exit 2 ;;
    *) dirs+=("$1"); shift ;;
  esac
done
(( ${#dirs[@]} <= 2 )) || { printf 'bench-extra: at most two build folders\n%s\n' "$usage" >&2; exit 2; }
bench=${dirs[0]:-build/bench}
win=${dirs[1]:-build/windows}
scripts/install-deps.sh bench
scripts/install-deps.sh tests

cmake --preset bench -B "$bench" >/dev/null
cmake --build "$bench" -j "${JOBS:-$(nproc)}" --target translate_throughput
cmake --preset windows -B "$win" >/dev/null
cmake --build "$win" -j "${JOBS:-$(nproc)}" --target PelmoHelper

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dll="$win/bin/PelmoHelper.dll"
size=$(stat -c %s "$dll")  # stripped as built (Release)

i686-w64-mingw32-g++-posix -std=c++17 -O2 -Wall -Wextra -municode -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN \
  -I. -I"$win/identity" bench/windows/site_latency.cpp bench/settings_file.cpp -lole32 -loleaut32 -luuid -static \
  -o "$work/site_latency.exe"
dllPath=$(winepath_dir=$(realpath "$dll"); echo "Z:${winepath_dir//\//\\}")
withFile=$(scripts/wine-run "$win/wine" "$work/site_latency.exe" "$dllPath" 200 | tail -n1)
withoutFile=$(scripts/wine-run "$win/wine" "$work/site_latency.exe" "$dllPath" 200 --without-file | tail -n1)

{
  echo "Run on $(date -u '+%Y-%m-%d %H:%M UTC') with \`scripts/bench-extra.sh --update-readme\`."
  echo
  echo "- \`PelmoHelper.dll\` as shipped (windows preset, Release, stripped; what takes the space: \`scripts/dll-size.sh\`): $size bytes."
  echo "- \`DllGetClassObject\` + \`CreateInstance\` + \`SetSite\` under wine, 200 rounds, a fresh class object"
  echo "  and button each: with a 64 KiB settings file (case a): $withFile; with no settings file: $withoutFile."
  echo "- \`MessageCatalog::Translate\` of the button's message key (Russian catalogue), host, Release:"
  echo
  "$bench/bench/translate_throughput" 1
} > "$work/extra.md"

out=build/bench-results-extra
mkdir -p "$out"
cp "$work/extra.md" "$out/extra.md"
cat "$out/extra.md"
if (( update )); then
  {
    sed -n '1,/<!-- extra begin -->/p' bench/README.md
    echo
    cat "$out/extra.md"
    echo
    sed -n '/<!-- extra end -->/,$p' bench/README.md
  } > "$work/README.md"
  cp "$work/README.md" bench/README.md
  echo "wrote bench/README.md"
fi
