#!/usr/bin/env bash
# Signs the Windows files (the program file, the Windows Installer package) with a school's or a
# vendor's own code-signing certificate, in place, with osslsigncode:
#   scripts/sign-windows.sh --pkcs12 CERTIFICATE.pfx FILE...
#   scripts/sign-windows.sh --pem CERTIFICATES.pem KEY.pem FILE...
# The key's password, where it has one, is read from KINOLO_SIGN_PASSWORD (never put on a command
# line, where every user of the machine could read it). With KINOLO_TIMESTAMP_URL, an RFC 3161
# time-stamping server, the signature stays valid after the certificate has expired.
# The program file is signed before it goes into the package: scripts/make-msi.sh takes it as it is.
set -euo pipefail
usage() { echo "usage: $0 --pkcs12 CERTIFICATE.pfx FILE... | --pem CERTIFICATES.pem KEY.pem FILE..." >&2; exit 2; }
[ $# -ge 3 ] || usage
case $1 in
  --pkcs12) identity=(-pkcs12 "$2"); shift 2 ;;
  --pem) [ $# -ge 4 ] || usage; identity=(-certs "$2" -key "$3"); shift 3 ;;
  *) usage ;;
esac
options=(-h sha256 -n Kinolo)
[ -z "${KINOLO_TIMESTAMP_URL:-}" ] || options+=(-ts "$KINOLO_TIMESTAMP_URL")
for file in "$@"; do
  # osslsigncode writes a new file beside it and overwrites none.
  signed=$file.signing-$$
  rm -f "$signed"
  # A file descriptor of the script's own carries the password.
  if ! osslsigncode sign "${identity[@]}" ${KINOLO_SIGN_PASSWORD:+-readpass /dev/fd/3} "${options[@]}" \
      -in "$file" -out "$signed" 3<<< "${KINOLO_SIGN_PASSWORD:-}" > /dev/null; then
    rm -f "$signed"
    echo "sign-windows: $file could not be signed" >&2
    exit 1
  fi
  mv "$signed" "$file"
  echo "sign-windows: signed $file"
done
