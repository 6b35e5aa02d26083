#!/usr/bin/env bash
# Signs files in place (Authenticode, SHA-256: PE files and MSI packages) with
# osslsigncode, then verifies every signature; a file whose signing or
# verification fails is left unsigned-as-before and the script exits 1.
# The password of FILE.pfx comes from the environment variable
# PELMO_SIGN_PASSWORD and reaches osslsigncode and openssl through a pipe,
# never as an argument (so never in a process listing) and never printed.
# Verification trusts the system's roots and the certificates FILE.pfx carries.
usage="usage: scripts/sign.sh --pfx FILE.pfx [--timestamp URL] FILE...
  --pfx        the certificate, its chain and its key; password: \$PELMO_SIGN_PASSWORD
  --timestamp  an RFC 3161 time-stamping server (osslsigncode -ts)"
set -euo pipefail

pfx=
timestamp=
files=()
while [[ $# -gt 0 ]]; do
  case $1 in
    -h|--help) echo "$usage"; exit 0 ;;
    --pfx|--timestamp)
      [[ $# -ge 2 && -n $2 ]] || { echo "sign.sh: $1 needs a value (see --help)" >&2; exit 2; }
      if [[ $1 == --pfx ]]; then pfx=$2; else timestamp=$2; fi
      shift 2 ;;
    -*) echo "sign.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) files+=("$1"); shift ;;
  esac
done
[[ -n $pfx && ${#files[@]} -gt 0 ]] || { echo "$usage" >&2; exit 2; }
[[ -f $pfx ]] || { echo "sign.sh: $pfx is missing" >&2; exit 1; }
[[ -n ${PELMO_SIGN_PASSWORD+set} ]] || { echo "sign.sh: PELMO_SIGN_PASSWORD is not set" >&2; exit 1; }
password() { printf '%s' "$PELMO_SIGN_PASSWORD"; }  # a builtin: no process, no argument

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The trust for verification: the system's roots and the pfx's certificates.
trusted=$scratch/trusted.pem
if ! openssl pkcs12 -in "$pfx" -nokeys -passin fd:3 -out "$trusted" 3< <(password) 2>"$scratch/openssl.err"; then
  echo "sign.sh: cannot read $pfx (wrong PELMO_SIGN_PASSWORD?)" >&2
  exit 1
fi
[[ ! -f /etc/ssl/certs/ca-certificates.crt ]] || cat /etc/ssl/certs/ca-certificates.crt >> "$trusted"

for file in "${files[@]}"; do
  signed=$scratch/signed
  rm -f "$signed"
  if ! osslsigncode sign -pkcs12 "$pfx" -readpass <(password) -h sha256 ${timestamp:+-ts "$timestamp"} \
       -in "$file" -out "$signed" >"$scratch/sign.log" 2>&1; then
    echo "sign.sh: signing $file failed:" >&2
    grep -v -i pass "$scratch/sign.log" >&2 || true
    exit 1
  fi
  if ! osslsigncode verify -in "$signed" -CAfile "$trusted" >"$scratch/verify.log" 2>&1; then
    echo "sign.sh: the signature of $file does not verify:" >&2
    tail -n 5 "$scratch/verify.log" >&2
    exit 1
  fi
  mv "$signed" "$file"
  echo "signed $file"
done
