#!/usr/bin/env bash
# Installs what the build needs from Debian's archive, only what is missing.
# Usage: install-deps.sh demo|tests|package|bench|fuzz
# Idempotent; with everything present it only asks dpkg and returns.
set -euo pipefail
what=${1:-tests}

# The native build and its tests.
host_packages=(cmake ninja-build g++ googletest)
# The Windows builds (mingw-w64 for i686 and x86-64, widl from mingw-w64-tools)
# and what runs them: 32- and 64-bit wine on a virtual display.
windows_packages=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-tools
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine32:i386 wine64 xvfb xauth)
# What wine needs to draw the warning box in every language of the message
# table (scripts/wine-prefix.sh sets them up): DejaVu Sans as the message font
# for Latin, Greek, Cyrillic, Arabic and Hebrew, Noto Sans CJK for Japanese and
# Korean; and Marlett (fonts-wine), the symbols of the windows' caption buttons.
font_packages=(fonts-dejavu-core fonts-noto-cjk fonts-wine)
# The installer packages: wixl builds them, msitools (msibuild) writes what
# wixl cannot into their tables, osslsigncode and openssl sign them.
package_packages=("${host_packages[@]}" "${windows_packages[@]}" wixl msitools osslsigncode openssl)
# Everything scripts/test.sh runs, the installer tests among it; the test
# scripts need nothing else beyond Debian's essential packages. xmllint
# (libxml2-utils) checks the WiX includes against the elements' schemas.
test_packages=("${package_packages[@]}" "${font_packages[@]}" libxml2-utils)
# The demonstration also saves a screenshot: xwd, then netpbm to crop it to PNG.
demo_packages=("${host_packages[@]}" "${windows_packages[@]}" "${font_packages[@]}" x11-apps netpbm)
# The benchmark: Google Benchmark, the engines it is compared with, and a plotter.
bench_packages=("${host_packages[@]}" libbenchmark-dev libpcre2-dev libre2-dev gnuplot-nox)
# The long fuzz runs: clang with libFuzzer and the sanitizer runtimes (the test
# command replays the corpora with g++ and needs neither).
fuzz_packages=(cmake ninja-build googletest clang libclang-rt-14-dev)

case $what in
  demo) wanted=("${demo_packages[@]}") ;;
  tests) wanted=("${test_packages[@]}") ;;
  package) wanted=("${package_packages[@]}") ;;
  bench) wanted=("${bench_packages[@]}") ;;
  fuzz) wanted=("${fuzz_packages[@]}") ;;
  *) echo "usage: $0 demo|tests|package|bench|fuzz" >&2; exit 2 ;;
esac

if [[ $(id -u) -eq 0 ]]; then sudo=(env); else sudo=(sudo env); fi

missing=()
for pkg in "${wanted[@]}"; do
  if [[ $(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null) != "install ok installed" ]]; then
    missing+=("$pkg")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

# Another apt at work (an unattended upgrade, a second first run) holds apt's
# locks: wait for it up to lock_wait seconds rather than fail at once.
# apt-get install waits for the dpkg lock itself (its DPkg::Lock::Timeout
# option); apt-get update does not wait for the package lists' lock, so it is
# tried again while that lock is what stops it.
lock_wait=600
echo "installing: ${missing[*]}" >&2
echo "(if another apt is running, this waits up to $lock_wait s for its lock)" >&2
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi

apt=("${sudo[@]}" DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=$lock_wait")
deadline=$((SECONDS + lock_wait))
said=""
until update=$("${apt[@]}" update -q 2>&1); do
  if [[ $update != *"Could not get lock"* ]] || (( SECONDS >= deadline )); then
    printf '%s\n' "$update" >&2
    exit 1
  fi
  [[ -n $said ]] || echo "another apt holds the package lists' lock: waiting for it" >&2
  said=1
  sleep 2
done
printf '%s\n' "$update"
"${apt[@]}" install -y -q --no-install-recommends "${missing[@]}"
