#!/usr/bin/env bash
# Signs files in place (Authenticode, SHA-256: PE files and MSI packages) with
# osslsigncode, then verifies every signature; a file whose signing or
# verification fails is left unsigned-as-before and the script exits 1.
# The password of FILE.pfx, if it has one, comes from the environment variable
# PELMO_SIGN_PASSWORD and reaches osslsigncode and openssl through a pipe,
# never as an argument (so never in a process listing), never printed, and
# never in the environment of the programs this script runs.
# Verification trusts the system's roots and the certificates FILE.pfx carries.
usage="usage: scripts/sign.sh --pfx FILE.pfx [--timestamp URL] FILE...
       scripts/sign.sh --pfx FILE.pfx --check
  --pfx        the certificate, its chain and its key (any PKCS#12 file
               osslsigncode reads: AES or legacy RC2/3DES encryption, or none);
               its password, if any: \$PELMO_SIGN_PASSWORD
  --timestamp  an RFC 3161 time-stamping server (osslsigncode -ts)
  --check      only say whether FILE.pfx can sign, and if not, what it is"
set -euo pipefail
password=${PELMO_SIGN_PASSWORD-}
unset PELMO_SIGN_PASSWORD
pfx=
timestamp=
check=no
files=()
while [[ $# -gt 0 ]]; do
  case $1 in
    -h|--help) echo "$usage"; exit 0 ;;
    --check) check=yes; shift ;;
    --pfx|--timestamp)
      [[ $# -ge 2 && -n $2 ]] || { echo "sign.sh: $1 needs a value (see --help)" >&2; exit 2; }
      if [[ $1 == --pfx ]]; then pfx=$2; else timestamp=$2; fi
      shift 2 ;;
    -*) echo "sign.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) files+=("$1"); shift ;;
  esac
done
[[ -n $pfx && ( ${#files[@]} -gt 0 || $check == yes ) ]] || { echo "$usage" >&2; exit 2; }
[[ -f $pfx ]] || { echo "sign.sh: $pfx is missing" >&2; exit 1; }
password() { printf '%s' "$password"; }  # a builtin: no process, no argument
refuse() { echo "sign.sh: $pfx $1" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The pfx's certificates, and whether it holds a key: opened without a
# password first (a .pfx may have none), then with PELMO_SIGN_PASSWORD. OpenSSL
# 3 reads the older encryptions (RC2-40, as Windows once exported) with its
# legacy provider only; osslsigncode reads them either way.
trusted=$scratch/trusted.pem
pkcs12() { openssl pkcs12 -in "$pfx" "${how[@]}" "$@" 3< <(password) 2>>"$scratch/openssl.err"; }
opened=no
for passin in pass: fd:3; do
  [[ $passin == pass: || -n $password ]] || continue
  for how in "-passin $passin" "-legacy -passin $passin"; do
    read -r -a how <<<"$how"
    if pkcs12 -nokeys -out "$trusted"; then opened=$passin; break 2; fi
  done
done
if [[ $opened == no ]]; then
  if grep -q 'Type=PKCS12' "$scratch/openssl.err"; then refuse "is not a PKCS#12 (.pfx) file"
  elif ! grep -q 'Mac verify error' "$scratch/openssl.err"; then
    refuse "is a .pfx file openssl cannot read: $(grep -m1 -v '^$' "$scratch/openssl.err")"
  elif [[ -z $password ]]; then refuse "is a .pfx file with a password: set PELMO_SIGN_PASSWORD"
  else refuse "is a .pfx file whose password is not PELMO_SIGN_PASSWORD"; fi
fi
grep -q 'BEGIN CERTIFICATE' "$trusted" || refuse "is a .pfx file without a certificate"
pkcs12 -nocerts -nodes | grep -q 'PRIVATE KEY' || refuse "is a .pfx file without a private key"
[[ $check == no ]] || { echo "sign.sh: $pfx can sign"; exit 0; }
[[ ! -f /etc/ssl/certs/ca-certificates.crt ]] || cat /etc/ssl/certs/ca-certificates.crt >> "$trusted"
# osslsigncode is given a password only for a .pfx that has one (an empty one fails).
readpass=()
[[ $opened == pass: ]] || readpass=(-readpass /dev/fd/3)

for file in "${files[@]}"; do
  signed=$scratch/signed
  rm -f "$signed"
  if ! osslsigncode sign -pkcs12 "$pfx" "${readpass[@]}" -h sha256 ${timestamp:+-ts "$timestamp"} \
       -in "$file" -out "$signed" >"$scratch/sign.log" 2>&1 3< <(password); then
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
