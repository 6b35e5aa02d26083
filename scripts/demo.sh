#!/usr/bin/env bash
# The main job: builds PelmoHelper.dll for 32-bit Windows, registers it with
# regsvr32 in a private wine prefix, and lets a browser stand-in use it as
# Internet Explorer does: create the button by ProgID, site it in a browser
# window, ask for its command state, click it. The warning box appears (on your
# display when DISPLAY is set, otherwise on a virtual one); a PNG screenshot is
# saved and its path printed; then the module is unregistered.
# Usage: scripts/demo.sh [--lang CODE] [--host browser|explorer] [--out FILE.png]
#   --lang CODE       the companion application's language, written to its
#                     settings file in a scratch profile (e.g. ru, de, en)
#   --host explorer   run the stand-in as explorer.exe (the Windows Explorer case)
set -euo pipefail
cd "$(dirname "$(realpath "$0")")/.."

lang=
host=browser
out=
while [[ $# -gt 0 ]]; do
  case $1 in
    --lang) lang=${2:?--lang needs a code}; shift 2 ;;
    --host) host=${2:?--host needs browser or explorer}; shift 2 ;;
    --out) out=${2:?--out needs a file}; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
case $host in browser|explorer) ;; *) echo "--host is browser or explorer" >&2; exit 2 ;; esac
[[ -z $lang || $lang =~ ^[A-Za-z-]{1,8}$ ]] || { echo "--lang takes a language code such as ru" >&2; exit 2; }

scripts/install-deps.sh demo
cmake --preset windows >/dev/null
cmake --build --preset windows --target PelmoHelper pelmo_demo
echo "built $(pwd)/build/windows/bin/PelmoHelper.dll"

out=${out:-build/windows/demo/pelmo-demo-${lang:-default}-$host.png}
# A prefix of its own, so the demo's registration never meets the tests' registry.
prefix=build/windows/wine-demo
session=(bash tools/demo/demo-session.sh build/windows/bin "$lang" "$host" "$out")
if [[ -n ${DISPLAY:-} ]]; then
  scripts/wine-prefix.sh "$prefix"
  . scripts/wine-env.sh "$(realpath -m "$prefix")"
  exec "${session[@]}"
fi
exec scripts/with-display.sh "$prefix" "${session[@]}"
