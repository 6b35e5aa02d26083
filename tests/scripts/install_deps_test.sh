#!/usr/bin/env bash
# scripts/install-deps.sh against a stand-in apt: it waits for another apt's
# lock (apt-get update tried again, apt-get install given DPkg::Lock::Timeout)
# and stops on any other failure, installing nothing.
# Usage: install_deps_test.sh
. "$(dirname "$0")/../support/check.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$work" || exit 1
exec </dev/null

# Stand-ins: nothing is installed, i386 is there, we are root; apt-get logs
# its arguments and fails `update` as long as $work/update-fails lists lines.
mkdir bin
printf '#!/bin/sh\necho 0\n' > bin/id
printf '#!/bin/sh\nexit 1\n' > bin/dpkg-query
printf '#!/bin/sh\necho i386\n' > bin/dpkg
cat > bin/apt-get <<'STUB'
#!/bin/bash
echo "apt-get $*" >> "$STUB_LOG"
if [[ " $* " == *" update "* && -s $STUB_FAILS ]]; then
  head -n1 "$STUB_FAILS" >&2
  sed -i 1d "$STUB_FAILS"
  exit 100
fi
echo "apt-get did $*"
STUB
chmod +x bin/*
deps() { env PATH="$work/bin:$PATH" STUB_LOG="$work/log" STUB_FAILS="$work/update-fails" "$root/scripts/install-deps.sh" "$@"; }

lock='E: Could not get lock /var/lib/apt/lists/lock. It is held by process 7 (apt-get)'
printf '%s\n' "$lock" > update-fails
expect lock-waited 0 '~apt-get did * update -q*apt-get did * install -y -q --no-install-recommends cmake *' \
  $'~installing: cmake *\n(if another apt is running, this waits up to 600 s for its lock)\nanother apt holds the package lists\' lock: waiting for it\n' \
  -- deps tests
check "update tried twice, then install, each with the lock timeout" \
  test "$(grep -c -- '-o DPkg::Lock::Timeout=600 update -q' log) $(grep -c -- '-o DPkg::Lock::Timeout=600 install' log)" = "2 1"

rm log
printf 'E: The repository is not signed.\n' > update-fails
expect other-failure 1 '' $'~*\nE: The repository is not signed.\n' -- deps tests
check "no install after a failed update" bash -c "! grep -q install '$work/log'"

finish
