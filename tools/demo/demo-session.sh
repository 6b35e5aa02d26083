#!/usr/bin/env bash
# One demonstration run inside a wine prefix and on a display (both already in
# the environment): register the module with the prefix's regsvr32, run the
# browser stand-in, take a screenshot of the browser window with its warning box
# while the box is open, unregister.
# Usage: demo-session.sh BIN_DIR LANG HOST OUT.png [ARCH]
#   LANG: a language code for the settings file of a scratch profile, or "" for none
#   HOST: "browser" (pelmo_demo.exe as built) or "explorer" (a copy named explorer.exe)
#   ARCH: "x86" (default) or "x64": the build in BIN_DIR, registered with the
#         prefix's regsvr32 of that bitness
set -euo pipefail
bin=$(realpath "$1")
lang=$2
host=$3
out=$(realpath -m "$4")
arch=${5:-x86}
regsvr32=regsvr32
# In a 64-bit prefix the 64-bit regsvr32 is system32's (syswow64 holds the 32-bit one).
[[ $arch == x64 ]] && regsvr32='C:\windows\system32\regsvr32.exe'
# The loader that runs a program of that bitness itself (scripts/wine-loader.sh).
loader=$(. "$(dirname "$(realpath "$0")")/../../scripts/wine-loader.sh" && wine_loader "$arch")
mkdir -p "$(dirname "$out")"

windows_path() { local p=${1//\//\\}; echo "Z:$p"; }

work=$(mktemp -d /tmp/pelmo-demo.XXXXXX)
registered=no
finish() {
  if [[ $registered == yes ]]; then
    if (cd "$bin" && "$loader" "$regsvr32" /u /s PelmoHelper.dll); then
      echo "demo: unregistered PelmoHelper.dll (regsvr32 /u)"
    else
      echo "demo: unregistering failed" >&2
    fi
  fi
  rm -rf "$work"
}
trap finish EXIT

cd "$bin"
if ! "$loader" "$regsvr32" /s PelmoHelper.dll; then
  echo "demo: regsvr32 could not register $bin/PelmoHelper.dll" >&2
  exit 1
fi
registered=yes
echo "demo: registered $bin/PelmoHelper.dll (regsvr32, prefix $WINEPREFIX)"

args=(--handshake "$(windows_path "$work")")
if [[ -n $lang ]]; then
  # The companion application's settings file, as it leaves it in the profile.
  settings="$work/profile/Application Data/Zolva"
  mkdir -p "$settings"
  printf '<?xml version="1.0" encoding="utf-8"?>\r\n<Settings>\r\n  <LastLanguage>%s</LastLanguage>\r\n</Settings>\r\n' \
    "$lang" >"$settings/shared.xml"
  echo "demo: settings file with LastLanguage \"$lang\" in the scratch profile $work/profile"
  args+=(--profile "$(windows_path "$work/profile")" --lang "$lang")
fi
program=$bin/pelmo_demo.exe
if [[ $host == explorer ]]; then
  mkdir -p "$work/host"
  cp "$bin/pelmo_demo.exe" "$work/host/explorer.exe"
  program=$work/host/explorer.exe
fi

"$loader" "$program" "${args[@]}" &
pid=$!
for _ in $(seq 600); do  # 60 s at most
  [[ -f $work/box-open.txt ]] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
shot=no
if [[ -f $work/box-open.txt ]]; then
  read -r left top width height <"$work/box-open.txt"
  if xwd -root -silent | xwdtopnm 2>/dev/null |
      pnmcut -left "$left" -top "$top" -width "$width" -height "$height" 2>/dev/null |
      pnmtopng >"$out" 2>/dev/null; then
    shot=yes
  fi
fi
touch "$work/shot-done"
rc=0
wait "$pid" || rc=$?
if [[ $shot == yes ]]; then
  echo "demo: screenshot $out"
else
  echo "demo: no screenshot was taken" >&2
  rc=1
fi
exit "$rc"
