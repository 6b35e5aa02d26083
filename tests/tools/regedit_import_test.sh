#!/usr/bin/env bash
# The .reg files `pelmo regscript export` writes, imported by the platform's
# reg under wine: the values are those the script registers. The --regedit
# form (UTF-16LE, CR LF, as regedit writes) carries everything, a REG_SZ with
# a line break (written as hex(1):) among them; the default UTF-8 form imports
# as well where every string is quoted text (in a file that is not UTF-16, reg
# reads hex(1): data as ANSI bytes, so that form is for reading and --state).
# Usage: regedit_import_test.sh PATH/TO/pelmo WINE_PREFIX
pelmo=$1
prefix=$2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../support/check.sh
. "$(dirname "$0")/../support/check.sh"

key='HKCU\Software\PelmoRegeditImportProbe'
in_wine() { "$source_dir/scripts/wine-run" "$prefix" "$@"; }
windows_path() { echo "Z:$(tr / '\\' <<<"$1")"; }

printf "HKCU { Software { PelmoRegeditImportProbe = s 'x' { val B = b '0A1B' val D = d 7 val Q = s 'say \"hi\" C:\\\\x' } } }" > "$work/plain.rgs"
printf "HKCU { Software { PelmoRegeditImportProbe = s 'x' { val L = s 'two\r\nlines' val B = b '0A1B' val D = d 7 val Q = s 'say \"hi\" C:\\\\x' } } }" > "$work/regedit.rgs"
head=$'\r\nHKEY_CURRENT_USER\\Software\\PelmoRegeditImportProbe\r\n    (Default)    REG_SZ    x\r\n    B    REG_BINARY    0A1B\r\n    D    REG_DWORD    0x7\r\n'
tail=$'    Q    REG_SZ    say "hi" C:\\x\r\n\r\n'
lines=$'    L    REG_SZ    two\r\nlines\r\n'

for form in plain regedit; do
  options=()
  want=$head$tail
  if [[ $form == regedit ]]; then
    options=(--regedit)
    want=$head$lines$tail
  fi
  "$pelmo" regscript export "${options[@]}" "$work/$form.rgs" > "$work/$form.reg"
  in_wine reg delete "$key" /f >/dev/null 2>&1
  expect "$form-import" 0 '~*' '~*' -- in_wine reg import "$(windows_path "$work/$form.reg")"
  expect "$form-values" 0 "$want" '~*' -- in_wine reg query "$key"
  in_wine reg delete "$key" /f >/dev/null 2>&1
done
holds_hex1() { iconv -f UTF-16LE -t UTF-8 "$1" | grep -q '^"L"=hex(1):74,00,77,00,6f,00,0d,00,0a,00'; }
check "the --regedit file holds the line break as hex(1):" holds_hex1 "$work/regedit.reg"
finish
