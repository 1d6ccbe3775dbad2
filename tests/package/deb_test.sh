#!/usr/bin/env bash
# Builds the .deb, installs it on this machine, plays a film through the installed program in Xvfb,
# and removes the package cleanly. Changes the machine: run it as root on a machine for testing.
#   tests/package/deb_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:-build}")
films=$build/tests/films
xprobe=$build/tests/xprobe
fail() { echo "deb_test: $*" >&2; exit 1; }

(cd "$build" && rm -f kinolo_*.deb && cpack -G DEB > /dev/null)
deb=$build/kinolo_1.0.1.18_amd64.deb
[ -f "$deb" ] || fail "no $deb"
dpkg-deb -f "$deb" Depends | grep -q libmpv2 || fail "the runtime dependencies were not found"
dpkg-deb -f "$deb" Recommends | grep -q qt6-translations-l10n || fail "Qt's translations are not recommended"

# Debian's own package checker: no error and no warning, and no tag overridden but the program's
# folder in /opt (the override says why).
report=$(lintian --tag-display-limit 0 --fail-on error,warning "$deb" 2>&1) || fail "lintian found faults:"$'\n'"$report"
# (An overridden tag that is shown counts as a fault.)
report=$(lintian --tag-display-limit 0 --show-overrides "$deb" 2>&1) || true
overridden=$(awk '/^O: / { print $3 }' <<< "$report" | sort -u)
[ "$overridden" = dir-or-file-in-opt ] || fail "lintian tags overridden: ${overridden:-none}"$'\n'"$report"

# What each desktop opens every kind of film with before Kinolo is installed, to hold it to after.
[ -x "$build/tests/kde_ranking" ] || fail "no $build/tests/kde_ranking: build with the tests"
choices=$(mktemp /tmp/kinolo-choices.XXXXXX)
python3 "$(dirname "$0")/open_with_test.py" "$build/tests/kde_ranking" record "$choices"

export DEBIAN_FRONTEND=noninteractive
apt-get install -y "$deb" > /dev/null
trap 'apt-get purge -y kinolo > /dev/null 2>&1 || true' EXIT
[ -x /opt/kinolo/kinolo ] && command -v kinolo > /dev/null || fail "not installed where expected"
# Each architecture's own protections only. Control-flow protection is x86's: the C library's start
# files of Debian 12 and 13 carry no mark of it, so no program linked there has the mark, however
# its own code was built; there the program's own instructions are read for it. Branch protection
# is AArch64's, which Debian 13's hardening-check asks for on every architecture.
architecture=$(dpkg --print-architecture)
checks=()
if [ "$architecture" != amd64 ]; then
  checks+=(--nocfprotection)
elif ! readelf -n "$(gcc -print-file-name=Scrt1.o)" | grep -q 'IBT, SHSTK'; then
  checks+=(--nocfprotection)
  [ "$(objdump -d /opt/kinolo/kinolo | grep -c endbr64)" -gt 0 ] || fail "the program was built without control-flow protection"
fi
if [ "$architecture" != arm64 ] && grep -q nobranchprotection "$(command -v hardening-check)"; then
  checks+=(--nobranchprotection)
fi
report=$(hardening-check "${checks[@]}" /opt/kinolo/kinolo) || fail "hardening-check:"$'\n'"$report"
[ -f /usr/share/applications/zz-kinolo.desktop ] && [ -f /usr/share/icons/hicolor/32x32/apps/kinolo.png ] ||
  fail "desktop entry or icon missing"
report=$(desktop-file-validate /usr/share/applications/zz-kinolo.desktop 2>&1) && [ -z "$report" ] ||
  fail "the desktop entry is not clean: $report"
# Offered for films, the default for none that another player claims; the package brings no list of
# defaults.
! dpkg -L kinolo | grep -E 'mimeapps\.list|defaults\.list' || fail "the package sets default applications"
python3 "$(dirname "$0")/open_with_test.py" "$build/tests/kde_ranking" check "$choices" > "$choices.log" 2>&1 || {
  grep -E '^(FAIL|ERROR): ' "$choices.log" | head -n 40 >&2; tail -n 3 "$choices.log" >&2
  fail "installing Kinolo changed which program opens films, or Kinolo is not offered"; }
rm -f "$choices" "$choices.log"
cp "$films/quadrants.avi" /opt/kinolo/
# A teacher's film outside the program's folder, as a file manager passes it.
elsewhere=$(mktemp -d /tmp/kinolo-deb.XXXXXX)
mkdir "$elsewhere/les 3 ĳsbeer"
cp "$films/quadrants.avi" "$elsewhere/les 3 ĳsbeer/mijn film.avi"
trap 'rm -rf /opt/kinolo/quadrants.avi "$elsewhere"; apt-get purge -y kinolo > /dev/null 2>&1 || true' EXIT

exec 3< <(Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp -noreset 2>/dev/null)
read -r -u 3 display
export DISPLAY=:$display
xserver=$(pgrep -n Xvfb)
status=0

# Waits for the installed program started some other way to show the film, ends it with Esc and
# waits for it to go.
film_shown_then_esc_ends_it() {
  local how=$1 program
  if ! "$xprobe" wait-pixel 10000 8 8 255 0 0 90 > /dev/null; then
    echo "deb_test: $how: the installed program showed no film" >&2; status=1
  fi
  program=$(pgrep -n -f '^/opt/kinolo/kinolo') || true
  xdotool key Escape
  for _ in $(seq 50); do [ -n "$program" ] && kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
  if [ -n "$program" ] && kill -0 "$program" 2>/dev/null; then
    kill "$program"; status=1; echo "deb_test: $how: still running after Esc" >&2
  fi
}

(cd /tmp && kinolo quadrants.avi > /dev/null 2>&1) & player=$!
film_shown_then_esc_ends_it "from the PATH"
wait $player || { echo "deb_test: exit status $?" >&2; status=1; }

xsetroot -solid black
gio launch /usr/share/applications/zz-kinolo.desktop "$elsewhere/les 3 ĳsbeer/mijn film.avi" ||
  { echo "deb_test: gio could not launch the desktop entry" >&2; status=1; }
film_shown_then_esc_ends_it "through the desktop entry"
kill "$xserver"

rm -rf /opt/kinolo/quadrants.avi "$elsewhere"
apt-get purge -y kinolo > /dev/null
trap - EXIT
[ ! -e /opt/kinolo ] && [ ! -e /usr/bin/kinolo ] && [ ! -e /usr/share/applications/zz-kinolo.desktop ] ||
  fail "files left behind after removal"
[ $status -eq 0 ] && echo "deb_test: installed, played, removed"
exit $status
