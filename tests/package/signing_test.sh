#!/usr/bin/env bash
# Signs copies of the Windows program file and package with a throwaway self-signed certificate
# (in both forms a school may hold: a password-protected .pfx, and PEM files), and verifies them:
# each signature verifies against that certificate, a byte changed afterwards fails the check, and
# a wrong password signs nothing.
#   tests/package/signing_test.sh KINOLO.EXE KINOLO.MSI
set -euo pipefail
sign=$(cd "$(dirname "$0")/../.." && pwd)/scripts/sign-windows.sh
program=$1 package=$2
fail() { echo "signing_test: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
openssl req -x509 -newkey rsa:2048 -keyout key.pem -out certificate.pem -days 2 -subj "/CN=Kinolo test/O=School" \
  -addext extendedKeyUsage=codeSigning -passout pass:proef-wachtwoord 2> /dev/null
openssl pkcs12 -export -in certificate.pem -inkey key.pem -passin pass:proef-wachtwoord -out certificate.pfx \
  -passout pass:proef-wachtwoord

verified() { osslsigncode verify -CAfile certificate.pem -in "$1" > verify.log 2>&1; }
cp "$program" unsigned.exe
! verified unsigned.exe || fail "an unsigned program file verified"

for form in pkcs12 pem; do
  cp "$program" "kinolo-$form.exe"
  cp "$package" "kinolo-$form.msi"
  if [ $form = pkcs12 ]; then
    KINOLO_SIGN_PASSWORD=proef-wachtwoord bash "$sign" --pkcs12 certificate.pfx "kinolo-$form.exe" "kinolo-$form.msi"
  else
    KINOLO_SIGN_PASSWORD=proef-wachtwoord bash "$sign" --pem certificate.pem key.pem "kinolo-$form.exe" "kinolo-$form.msi"
  fi
  for file in "kinolo-$form.exe" "kinolo-$form.msi"; do
    verified "$file" || { cat verify.log >&2; fail "$file: the signature does not verify"; }
  done
done
msiinfo tables kinolo-pkcs12.msi | grep -qx File || fail "the signed package is no longer a package"

cp kinolo-pkcs12.exe changed.exe
printf 'x' | dd of=changed.exe bs=1 seek=4096 conv=notrunc 2> /dev/null
! verified changed.exe || fail "a program file changed after signing still verified"

cp "$program" wrong.exe
! KINOLO_SIGN_PASSWORD=fout bash "$sign" --pkcs12 certificate.pfx wrong.exe 2> /dev/null || fail "signed with a wrong password"
cmp -s wrong.exe "$program" || fail "a failed signing changed the file"
echo "signing_test: the program file and the package signed and verified"
