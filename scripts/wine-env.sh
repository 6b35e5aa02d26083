# Sourced: the environment for the build tree's private wine prefix.
# Usage: . scripts/wine-env.sh PREFIX
export WINEPREFIX=$1
export WINEARCH=win32               # one registry view; 32-bit modules only
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # never offer Mono or Gecko downloads
