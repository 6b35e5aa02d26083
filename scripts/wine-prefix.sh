#!/usr/bin/env bash
# Creates the private wine prefix PREFIX once (never ~/.wine; 32- or 64-bit by
# its name, see wine-env.sh): no crash dialog, unmanaged X windows (without a
# window manager wine otherwise waits about 2 s whenever a dialog is hidden).
# Safe to call from parallel tests.
set -euo pipefail
prefix=$(realpath -m "$1")
here=$(dirname "$(realpath "$0")")
. "$here/wine-env.sh" "$prefix"
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
if [[ -f "$prefix/.pelmo-ready" ]]; then exit 0; fi
rm -rf "$prefix"
echo "creating wine prefix $prefix" >&2
# wineboot takes no display when none is set
DISPLAY= wineboot -i >/dev/null 2>&1 || true
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
wineserver -w
touch "$prefix/.pelmo-ready"
