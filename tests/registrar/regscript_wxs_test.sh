#!/usr/bin/env bash
# pelmo regscript export --wxs: the WiX include compared byte for byte.
# Usage: regscript_wxs_test.sh PATH/TO/pelmo
set -uo pipefail
pelmo=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect NAME EXIT_CODE EXPECTED_STDOUT EXPECTED_STDERR -- COMMAND...
expect() {
  local name=$1 code=$2 want=$3 want_err=$4
  shift 5
  local got rc
  got=$("$@" 2>"$work/stderr"; echo "#$?")
  rc=${got##*#}
  got=${got%#*}
  if [[ $rc != "$code" || $got != "$want" || $(cat "$work/stderr") != "$want_err" ]]; then
    echo "FAIL $name: exit $rc (want $code)"
    diff <(printf '%s' "$want") <(printf '%s' "$got") | head -20
    diff <(printf '%s' "$want_err") "$work/stderr" | head -5
    failures=$((failures + 1))
  fi
}

head='<?xml version="1.0" encoding="utf-8"?>
<Include>'

# Values of the three types, braces and brackets escaped in keys, names and
# values, the module reference and a --define put in unescaped (quotes doubled
# in the script as the module binds them), XML's specials, keys without values:
# "*" removed again at uninstallation, "+" kept (NoRemove); roots in table order.
printf "HKCU { Top { val T = s x } }\r\nHKCR\r\n{\r\n\tNoRemove CLSID\r\n\t{\r\n\t\tForceRemove {5E0C} = s '{5E0C} [x] %%%%'\r\n\t\t{\r\n\t\t\tInprocServer32 = s '%%MODULE%%'\r\n\t\t\tval '[n]' = d '10'\r\n\t\t\tval B = b '0A1b'\r\n\t\t\tval E = s ''\r\n\t\t\tval X = s '<a & \"b\">\tc'\r\n\t\t\tval H = s '{%%HELPDIR%%}'\r\n\t\t\t'Programmable'\r\n\t\t}\r\n\t\tNoRemove Kept\r\n\t}\r\n}\r\n" > "$work/app.rgs"
expect values 0 "$head
  <RegistryValue Root=\"HKCR\" Key=\"CLSID\\Kept\" Name=\"+\" Type=\"string\" Value=\"\" />
  <RegistryValue Root=\"HKCR\" Key=\"CLSID\\[\\{]5E0C[\\}]\" Type=\"string\" Value=\"[\\{]5E0C[\\}] [\\[]x[\\]] %\" />
  <RegistryValue Root=\"HKCR\" Key=\"CLSID\\[\\{]5E0C[\\}]\" Name=\"B\" Type=\"binary\" Value=\"#x0a1b\" />
  <RegistryValue Root=\"HKCR\" Key=\"CLSID\\[\\{]5E0C[\\}]\" Name=\"E\" Type=\"string\" Value=\"\" />
  <RegistryValue Root=\"HKCR\" Key=\"CLSID\\[\\{]5E0C[\\}]\" Name=\"H\" Type=\"string\" Value=\"[\\{][INSTALLDIR][\\}]\" />
  <RegistryValue Root=\"HKCR\" Key=\"CLSID\\[\\{]5E0C[\\}]\" Name=\"X\" Type=\"string\" Value=\"&lt;a &amp; &quot;b&quot;&gt;&#x9;c\" />
  <RegistryValue Root=\"HKCR\" Key=\"CLSID\\[\\{]5E0C[\\}]\" Name=\"[\\[]n[\\]]\" Type=\"integer\" Value=\"10\" />
  <RegistryValue Root=\"HKCR\" Key=\"CLSID\\[\\{]5E0C[\\}]\\InprocServer32\" Type=\"string\" Value=\"[!O'B.dll]\" />
  <RegistryValue Root=\"HKCR\" Key=\"CLSID\\[\\{]5E0C[\\}]\\Programmable\" Name=\"*\" Type=\"string\" Value=\"\" />
  <RegistryValue Root=\"HKCU\" Key=\"Top\" Name=\"T\" Type=\"string\" Value=\"x\" />
</Include>
" '' -- "$pelmo" regscript export --wxs --module-ref "[!O'B.dll]" --define HELPDIR=[INSTALLDIR] "$work/app.rgs"

# The default reference.
printf "HKCR { A = s '%%MODULE%%' }" > "$work/module.rgs"
expect default-ref 0 "$head
  <RegistryValue Root=\"HKCR\" Key=\"A\" Type=\"string\" Value=\"[#PelmoHelper.dll]\" />
</Include>
" '' -- "$pelmo" regscript export --wxs "$work/module.rgs"

# A Delete of a key the package does not create: where, and exit 1. Deleting
# one it creates later is fine (the statement then only states the intent).
printf 'HKCR\n{\n  A = s x\n  Delete B\n}\n' > "$work/delete.rgs"
expect delete 1 '' 'error at 4:3: Delete HKEY_CLASSES_ROOT\B: an installer table cannot delete a key before writing, and the package does not create this one' \
  -- "$pelmo" regscript export --wxs "$work/delete.rgs"
printf 'HKCR { Delete A  A = s x }' > "$work/recreate.rgs"
expect delete-created 0 "$head
  <RegistryValue Root=\"HKCR\" Key=\"A\" Type=\"string\" Value=\"x\" />
</Include>
" '' -- "$pelmo" regscript export --wxs "$work/recreate.rgs"

# What a package cannot carry, and a script that does not register.
printf 'HKCC { A = s x }' > "$work/root.rgs"
expect root 1 '' 'error: an installer'"'"'s Registry table has no root HKEY_CURRENT_CONFIG' -- "$pelmo" regscript export --wxs "$work/root.rgs"
printf "HKCR { A = s 'a\x01b' }" > "$work/control.rgs"
expect control 1 '' 'error: the control character 0x01 cannot be written as XML (HKEY_CLASSES_ROOT\A)' -- "$pelmo" regscript export --wxs "$work/control.rgs"
printf "HKCR { A = s 'x }" > "$work/broken.rgs"
expect broken 1 '' 'error 0x80020009 at 1:14: unclosed quote' -- "$pelmo" regscript export --wxs "$work/broken.rgs"
expect ref-without-wxs 2 '' "pelmo regscript: --module-ref needs --wxs
$("$pelmo" regscript export --help)" -- "$pelmo" regscript export --module-ref x "$work/module.rgs"

if (( failures > 0 )); then
  echo "$failures case(s) failed"
  exit 1
fi
echo "all regscript --wxs cases passed"
