#!/usr/bin/env bash
# Makes the Windows Installer package from a built program file and its sample film (with the
# licence and the notices of what the program file has linked in), with wixl:
#   scripts/make-msi.sh OUTPUT.msi PRODUCT_VERSION PROGRAM_FILE SAMPLE_FILM
# PRODUCT_VERSION has three fields: Windows Installer compares only the first three, so every
# release must change one of them (CMake maps 1.0.1.18 to 1.0.118; see the README).
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: $0 OUTPUT.msi PRODUCT_VERSION PROGRAM_FILE SAMPLE_FILM" >&2; exit 2; }
output=$(realpath -m "$1") version=$2 program=$(realpath "$3") film=$(realpath "$4")
source_dir=$(cd "$(dirname "$0")/.." && pwd)
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "make-msi: '$version' is not MAJOR.MINOR.BUILD" >&2; exit 2; }

# The kinds "Open with Kinolo" is offered for: what Media Foundation and MCI play out of the box.
kinds=(.mp4 .m4v .mkv .webm .mov .avi .wmv .asf .mpg .mpeg .ts .m2ts .mp3 .m4a .wav .wma)

# wixl takes its sources by name, relative to the folder it runs in.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$program" "$stage/kinolo.exe"
cp "$film" "$stage/voorbeeld.wmv"
cp "$source_dir/app/icon/kinolo.ico" "$source_dir/app/kinolo.wxs" "$source_dir/app/THIRD-PARTY-NOTICES.txt" "$stage/"
cp "$source_dir/LICENSE" "$stage/LICENSE.txt"
sed 's/$/\r/' "$source_dir/docs/nl/Kinolo-gebruiken.txt" > "$stage/Kinolo-gebruiken.txt"
{
  echo '<?xml version="1.0" encoding="utf-8"?>'
  echo '<Include>'
  for kind in "${kinds[@]}"; do
    echo "  <RegistryValue Root=\"HKLM\" Key=\"Software\\Classes\\Applications\\kinolo.exe\\SupportedTypes\" Name=\"$kind\" Type=\"string\" Value=\"\"/>"
    echo "  <RegistryValue Root=\"HKLM\" Key=\"Software\\Classes\\$kind\\OpenWithProgids\" Name=\"Kinolo.Film\" Type=\"string\" Value=\"\"/>"
  done
  echo '</Include>'
} > "$stage/open-with.wxi"
(cd "$stage" && wixl -a x64 -I . -D ProductVersion="$version" -o package.msi kinolo.wxs)
# A package of the same version replaces the installed one too (a rebuild would otherwise be
# installed beside it as a second entry); wixl leaves out AllowSameVersionUpgrades, whose
# effect is this attribute (msidbUpgradeAttributesVersionMaxInclusive) on the upgrade row.
# It is part of the row's key, so the row is written anew rather than updated.
msiinfo export "$stage/package.msi" Upgrade |
  awk -F'\t' 'BEGIN { OFS = "\t" } NR > 3 && $7 ~ /^WIX_UPGRADE_DETECTED\r?$/ { $5 = 513 } { print }' > "$stage/Upgrade.idt"
(cd "$stage" && msibuild package.msi -i Upgrade.idt)
msiinfo export "$stage/package.msi" Upgrade | grep -q $'\t513\t\tWIX_UPGRADE_DETECTED' ||
  { echo "make-msi: the upgrade row was not rewritten" >&2; exit 1; }
mv "$stage/package.msi" "$output"
