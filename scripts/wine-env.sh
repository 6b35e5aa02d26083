# Sourced: the environment for the build tree's private wine prefix.
# Usage: . scripts/wine-env.sh PREFIX
# A prefix directory whose name starts with "wine64" is a 64-bit (WoW64)
# prefix: two registry views, 64- and 32-bit programs side by side; any other
# is 32-bit only.
export WINEPREFIX=$1
if [[ $(basename "$1") == wine64* ]]; then
  export WINEARCH=win64
else
  export WINEARCH=win32             # one registry view; 32-bit modules only
fi
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # never offer Mono or Gecko downloads

# Wine hands a program its arguments in the Unix locale's character set, so
# without a UTF-8 locale a non-ASCII argument arrives mangled. A minimal system
# sets no locale at all: there wine runs get C.UTF-8, which every Debian 12 has.
# A UTF-8 locale the environment names is kept, installed or not, since wine
# takes the user's locale from that name.
if ! [[ ${LC_ALL:-${LC_CTYPE:-${LANG:-}}} =~ \.([Uu][Tt][Ff]-?8)(@.*)?$ ||
        $(locale charmap 2>/dev/null) == UTF-8 ]]; then
  export LC_ALL=C.UTF-8
fi

. "$(dirname "${BASH_SOURCE[0]}")/wine-loader.sh"
