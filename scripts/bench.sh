#!/usr/bin/env bash
# The settings-file search benchmark: installs what it needs (only what is
# missing), builds the bench preset (host, Release) and runs the benchmark in
# rounds, each round once with the heap reusing large blocks (every size) and
# once with blocks above 508 KiB mapped fresh at every allocation (1 and
# 16 MiB), the two interleaved. Then it checks the targets over every round.
#
# Usage: scripts/bench.sh [--rounds N] [--update-readme [--no-run]] [BUILD_DIR]
#        scripts/bench.sh --windows [--rounds N] [--update-readme]
#   --windows      the shipped DLLs under wine: their language detection against
#                  the floor of reading the file (scripts/bench-windows.sh), and
#                  their cold start against a minimal in-process server
#                  (scripts/bench-cold-start.sh)
#   BUILD_DIR      the bench build (default build/bench)
#   --rounds N     N rounds (default 1; 3 where a figure is near its bound)
#   --update-readme  also writes round 1's tables and the targets into
#                  bench/README.md and redraws bench/settings-search.png
#   --no-run       with --update-readme: from the results of the last run
# Results: build/bench-results/ (reused-N.md, fresh-N.md, their .tsv and .dat
# files, the benchmark's own output in .log files, targets.md). The run is
# pinned to one CPU (PELMO_BENCH_CPU, default the last one online) when
# taskset is there. A round takes a few minutes; engines that take longer than
# 20 s on one file are cut off there and on the larger files of that case.
# Exit status: 0 when every target holds in every round, 1 when one does not.
set -euo pipefail
cd "$(dirname "$(realpath "$0")")/.."
rounds=1
update=0
runs=1
windows=0
build=build/bench
usage="usage: scripts/bench.sh [--windows] [--rounds N] [--update-readme [--no-run]] [BUILD_DIR]"
while (( $# > 0 )); do
  case $1 in
    --rounds)
      if [[ $# -lt 2 || ! $2 =~ ^[1-9][0-9]*$ ]]; then
        printf 'bench: --rounds needs a number of rounds (1 or more)\n%s\n' "$usage" >&2
        exit 2
      fi
      rounds=$2; shift 2 ;;
    --update-readme) update=1; shift ;;
    --no-run) runs=0; shift ;;
    --windows) windows=1; shift ;;
    -h|--help) echo "$usage"; exit 0 ;;
    -*) printf 'bench: unknown option %s\n%s\n' "$1" "$usage" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
if (( windows )); then
  # The shipped DLLs under wine, programs of their own (21 rounds by default):
  # the language detection, then the cold start.
  (( rounds > 1 )) || rounds=21
  held=0
  scripts/bench-windows.sh "$rounds" $( (( update )) && echo --update-readme) || held=1
  scripts/bench-cold-start.sh "$rounds" $( (( update )) && echo --update-readme) || held=1
  exit "$held"
fi
scripts/install-deps.sh bench

cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" -j "${JOBS:-8}" --target settings_search_bench
bin=$build/bench/settings_search_bench

out=build/bench-results
if (( runs )); then
  rm -rf "$out"
  mkdir -p "$out/files"
  pin=()
  if command -v taskset >/dev/null; then pin=(taskset -c "${PELMO_BENCH_CPU:-$(( $(nproc) - 1 ))}"); fi
  run() {  # run NAME ARGS...: one benchmark run, its tables in $out/NAME.*
    local name=$1
    shift
    echo "bench: $name" >&2
    "${pin[@]}" "$bin" --dir "$out/files" --out-md "$out/$name.md" --out-dat "$out/$name.dat" \
      --out-tsv "$out/$name.tsv" --probe-limit 20 "$@" > "$out/$name.log" 2>&1
  }
  for (( r = 1; r <= rounds; ++r )); do
    run "reused-$r" --round "$r"
    run "fresh-$r" --round "$r" --fresh-blocks --sizes 1048576,16777216
  done
else
  rounds=$(ls "$out"/reused-*.tsv | wc -l)
fi

held=0
"$bin" --targets "$out"/*.tsv > "$out/targets.md" || held=1
cat "$out/targets.md"

if (( update )); then
  # The tables go between the markers of bench/README.md.
  {
    sed -n '1,/<!-- results begin -->/p' bench/README.md
    echo
    echo "Run on $(date -u '+%Y-%m-%d %H:%M UTC') with \`scripts/bench.sh --rounds $rounds --update-readme\`."
    echo
    echo "Round 1, large blocks reused:"
    echo
    cat "$out/reused-1.md"
    echo
    echo "Round 1, blocks above 508 KiB mapped fresh (as the 32-bit Windows heap gives them):"
    echo
    cat "$out/fresh-1.md"
    echo
    echo "Targets, every round:"
    echo
    cat "$out/targets.md"
    echo
    sed -n '/<!-- results end -->/,$p' bench/README.md
  } > "$out/README.md"
  cp "$out/README.md" bench/README.md

  gnuplot <<GNUPLOT
set terminal pngcairo size 1500,900 font ",10"
set output "bench/settings-search.png"
set multiplot layout 2,3 title "Settings-file search, whole job per iteration: median time against file size (log-log)"
set logscale xy
set xlabel "file size (bytes)"
set ylabel "ms"
set key top left font ",8"
set grid
names = "floor whole Search plain std::regex PCRE2 PCRE2-JIT RE2"
titles = "a:near-start b:near-end c:absent d:unclosed e:every-unclosed"
do for [i=0:4] {
  set title word(titles, i + 1)
  plot for [col=2:9] "$out/reused-1.dat" index i using 1:col with linespoints title word(names, col - 1)
}
unset multiplot
GNUPLOT
  echo "wrote bench/README.md and bench/settings-search.png"
fi
echo "results in $out/"
exit "$held"
