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
if [[ ! -f "$prefix/.pelmo-ready" ]]; then
  rm -rf "$prefix"
  echo "creating wine prefix $prefix" >&2
  # wineboot takes no display when none is set
  DISPLAY= wineboot -i >/dev/null 2>&1 || true
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  wineserver -w
  touch "$prefix/.pelmo-ready"
fi
# The warning box draws every language of the message table. Wine's Tahoma,
# the message font's face, has no Arabic or Hebrew (Windows' has), and wine
# shapes those scripts with the box's own font only, never a linked one: the
# message font becomes DejaVu Sans (Latin, Greek, Cyrillic, Arabic, Hebrew;
# the same LOGFONT as wine's default, 8 pt, face changed), and Japanese and
# Korean come from Noto Sans CJK linked to it. Prefixes made before get it too.
if [[ ! -f "$prefix/.pelmo-fonts" ]]; then
  wine reg add 'HKCU\Control Panel\Desktop\WindowMetrics' /v MessageFont /t REG_BINARY /f /d \
    F5FFFFFF000000000000000000000000900100000000000000000022440065006a006100560075002000530061006e007300000000000000000000000000000000000000000000000000000000000000000000000000000000000000 \
    >/dev/null 2>&1
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v 'DejaVu Sans' \
    /t REG_MULTI_SZ /d 'NotoSansCJK-Regular.ttc,Noto Sans CJK JP' /f >/dev/null 2>&1
  wineserver -w
  touch "$prefix/.pelmo-fonts"
fi
# Wine draws a window's caption buttons with the symbol font Marlett. Debian
# ships it in fonts-wine, in a folder its wine never reads, so without a copy in
# the prefix's own font folder the buttons show letters ("0 1 r"); wine adds a
# face it finds there when a program starts.
marlett=/usr/share/wine/fonts/marlett.ttf
if [[ -f $marlett && ! -f $prefix/drive_c/windows/Fonts/marlett.ttf ]]; then
  mkdir -p "$prefix/drive_c/windows/Fonts"
  cp "$marlett" "$prefix/drive_c/windows/Fonts/marlett.ttf.part"
  mv "$prefix/drive_c/windows/Fonts/marlett.ttf.part" "$prefix/drive_c/windows/Fonts/marlett.ttf"
fi
