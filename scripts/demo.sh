#!/usr/bin/env bash
# The main job: builds PelmoHelper.dll for 32-bit (or, with --arch x64, 64-bit)
# Windows, registers it with
# regsvr32 in a private wine prefix, and lets a browser stand-in use it as
# Internet Explorer does: create the button by ProgID, site it in a browser
# window, ask for its command state, click it. The warning box appears (on your
# display when DISPLAY is set, otherwise on a virtual one); a PNG screenshot is
# saved and its path printed; then the module is unregistered.
set -euo pipefail
caller=$PWD
cd "$(dirname "$(realpath "$0")")/.."

usage="usage: scripts/demo.sh [--lang CODE] [--host browser|explorer] [--arch x86|x64] [--out FILE.png] [-j N]
Builds PelmoHelper.dll, registers it in a private wine prefix, clicks the
button in a browser stand-in, saves a screenshot of the warning box, and
unregisters the module.
  --lang CODE       the companion application's language, written to its
                    settings file in a scratch profile: a column code of the
                    message table (en, ru, de, ..., cz, x1)
  --host explorer   run the stand-in as explorer.exe (the Windows Explorer case)
  --arch x64        the 64-bit DLL and a 64-bit stand-in, in a 64-bit prefix
                    (default x86: the 32-bit ones in a 32-bit prefix)
  --out FILE.png    where the screenshot goes, relative to the current
                    directory (default build/windows/demo/pelmo-demo-LANG-HOST.png,
                    with --arch x64 build/windows-x64/demo/pelmo-demo-LANG-HOST-x64.png)
  -j N              build with N jobs (default: \$JOBS, else every core)
One demo runs at a time: a second waits for the first (at most PELMO_DEMO_WAIT
seconds, default 900)."
die() { echo "demo: $1 (see --help)" >&2; exit 2; }

lang=
host=browser
arch=x86
out=
jobs=${JOBS:-$(nproc)}
while [[ $# -gt 0 ]]; do
  case $1 in
    --lang|--host|--arch|--out)
      [[ $# -ge 2 && -n $2 && $2 != -* ]] || die "$1 needs a value"
      case $1 in --lang) lang=$2 ;; --host) host=$2 ;; --arch) arch=$2 ;; --out) out=$2 ;; esac
      shift 2 ;;
    -j) [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || die "-j needs a number of jobs"; jobs=$2; shift 2 ;;
    -j*) [[ ${1#-j} =~ ^[1-9][0-9]*$ ]] || die "-j needs a number of jobs"; jobs=${1#-j}; shift ;;
    -h|--help) echo "$usage"; exit 0 ;;
    *) die "unknown argument $1" ;;
  esac
done
[[ $jobs =~ ^[1-9][0-9]*$ ]] || die "JOBS must be a number of jobs"
case $host in browser|explorer) ;; *) die "--host is browser or explorer" ;; esac
case $arch in x86|x64) ;; *) die "--arch is x86 or x64" ;; esac
[[ -z $lang || $lang =~ ^[A-Za-z0-9_-]{1,16}$ ]] || die "--lang takes a language code such as ru"
if [[ -n $out ]]; then
  [[ $out == /* ]] || out=$caller/$out
  [[ ! -d $out && $out != */ ]] || die "--out names a directory: give a file name"
fi

# One demo run at a time: two at once would share the build tree and the wine
# prefix, and the first to finish would end the other's wine. A second run
# waits for the first (PELMO_DEMO_WAIT seconds at most, default 900).
wait_s=${PELMO_DEMO_WAIT:-900}
[[ $wait_s =~ ^[0-9]+$ ]] || die "PELMO_DEMO_WAIT must be a number of seconds"
mkdir -p build
exec 8>build/demo.lock
if ! flock -n 8; then
  echo "demo: another demo run is under way; waiting for it to finish (at most $wait_s s)" >&2
  if ! flock -w "$wait_s" 8; then
    echo "demo: the other demo run did not finish within $wait_s s" >&2
    exit 1
  fi
fi

scripts/install-deps.sh demo
# The build's output goes to a log; it is shown only when the build fails.
build_log=$PWD/build/demo-build.log
# The build of the chosen bitness, and a demo prefix of that bitness of its own,
# so the demo's registration never meets the tests' registry.
if [[ $arch == x64 ]]; then
  preset=windows-x64 prefix=build/windows-x64/wine64-demo suffix=-x64
else
  preset=windows prefix=build/windows/wine-demo suffix=
fi
tree=build/$preset
if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j "$jobs" --target PelmoHelper pelmo_demo; } >"$build_log" 2>&1; then
  tail -n 30 "$build_log" >&2
  echo "demo: the build failed (full log: $build_log)" >&2
  exit 1
fi
echo "built $(pwd)/$tree/bin/PelmoHelper.dll (build log: $build_log)"

out=${out:-$tree/demo/pelmo-demo-${lang:-default}-$host$suffix.png}
session=(bash tools/demo/demo-session.sh "$tree/bin" "$lang" "$host" "$out" "$arch")
if [[ -n ${DISPLAY:-} ]]; then
  scripts/wine-prefix.sh "$prefix"
  . scripts/wine-env.sh "$(realpath -m "$prefix")"
  exec "${session[@]}"
fi
exec scripts/with-display.sh "$prefix" "${session[@]}"
