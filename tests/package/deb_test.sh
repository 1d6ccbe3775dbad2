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

export DEBIAN_FRONTEND=noninteractive
apt-get install -y "$deb" > /dev/null
trap 'rm -f /opt/kinolo/quadrants.avi; apt-get purge -y kinolo > /dev/null 2>&1 || true' EXIT
[ -x /opt/kinolo/kinolo ] && command -v kinolo > /dev/null || fail "not installed where expected"
[ -f /usr/share/applications/kinolo.desktop ] && [ -f /usr/share/icons/hicolor/32x32/apps/kinolo.png ] ||
  fail "desktop entry or icon missing"
cp "$films/quadrants.avi" /opt/kinolo/

exec 3< <(Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp -noreset 2>/dev/null)
read -r -u 3 display
export DISPLAY=:$display
xserver=$(pgrep -n Xvfb)
status=0
(cd /tmp && kinolo quadrants.avi > /dev/null 2>&1) & player=$!
if ! "$xprobe" wait-pixel 10000 8 8 255 0 0 90 > /dev/null; then
  echo "deb_test: the installed program showed no film" >&2; status=1
fi
xdotool key Escape
for _ in $(seq 50); do kill -0 $player 2>/dev/null || break; sleep 0.1; done
kill -0 $player 2>/dev/null && { kill $player; status=1; echo "deb_test: still running after Esc" >&2; }
wait $player || { echo "deb_test: exit status $?" >&2; status=1; }
kill "$xserver"

rm -f /opt/kinolo/quadrants.avi
apt-get purge -y kinolo > /dev/null
trap - EXIT
[ ! -e /opt/kinolo ] && [ ! -e /usr/bin/kinolo ] && [ ! -e /usr/share/applications/kinolo.desktop ] ||
  fail "files left behind after removal"
[ $status -eq 0 ] && echo "deb_test: installed, played, removed"
exit $status
