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

. "$(dirname "${BASH_SOURCE[0]}")/wine-loader.sh"
