#!/usr/bin/env bash
# The settings-file search benchmark: installs what it needs (only what is
# missing), builds the bench preset (host, Release), runs the benchmark and
# writes its results table into bench/README.md and its plot to
# bench/settings-search.png.
# Usage: scripts/bench.sh [BUILD_DIR]   (default build/bench)
# A full run takes a few minutes; engines that take longer than 20 s on one
# file are cut off there and on the larger files of that case.
set -euo pipefail
cd "$(dirname "$(realpath "$0")")/.."
build=${1:-build/bench}
scripts/install-deps.sh bench

cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target settings_search_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/settings_search_bench" --dir "$work" --out-md "$work/results.md" --out-dat "$work/results.dat" \
  --probe-limit 20

# The table goes between the markers of bench/README.md.
{
  sed -n '1,/<!-- results begin -->/p' bench/README.md
  echo
  echo "Run on $(date -u '+%Y-%m-%d %H:%M UTC') with \`scripts/bench.sh\`."
  echo
  cat "$work/results.md"
  echo
  sed -n '/<!-- results end -->/,$p' bench/README.md
} > "$work/README.md"
cp "$work/README.md" bench/README.md

gnuplot <<GNUPLOT
set terminal pngcairo size 1500,900 font ",10"
set output "bench/settings-search.png"
set multiplot layout 2,3 title "Settings-file search: median time against file size (log-log)"
set logscale xy
set xlabel "file size (bytes)"
set ylabel "ms"
set key top left font ",8"
set grid
names = "floor whole Search plain std::regex PCRE2 PCRE2-JIT RE2"
titles = "a:near-start b:near-end c:absent d:unclosed e:every-unclosed"
do for [i=0:4] {
  set title word(titles, i + 1)
  plot for [col=2:9] "$work/results.dat" index i using 1:col with linespoints title word(names, col - 1)
}
unset multiplot
GNUPLOT
echo "wrote bench/README.md and bench/settings-search.png"
