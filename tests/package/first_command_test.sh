#!/usr/bin/env bash
# The README's first command, read from the README and run as it stands on a fresh Debian root (see
# scripts/debian-root.sh), before anything else is installed there: it must install what the
# program needs, build it and play the sample film over the whole screen of an X server of this
# machine's, with the pointer hidden, until Esc; then the command ends with 0. Changes the
# machine: run it as root on a machine for testing, with the test packages installed here.
#   tests/package/first_command_test.sh ROOT
set -euo pipefail
checkout=$(cd "$(dirname "$0")/../.." && pwd)
root=$(realpath "$1")
log=
fail() {
  [ -z "$log" ] || tail -30 "$log" >&2
  echo "first_command_test: $*" >&2
  exit 1
}

# The first line of the README's first shell block.
command=$(awk '/^```sh$/ { getline; print; exit }' "$checkout/README.md")
case $command in
  scripts/install-deps.sh\ \&\&*voorbeeld.avi) ;;
  *) fail "the README's first command is not the one that installs, builds and plays: $command" ;;
esac
echo "first_command_test: $command"

work=$(mktemp -d /tmp/kinolo-first.XXXXXX)
c++ -O2 -o "$work/xprobe" "$checkout/tests/tools/xprobe.cpp" -lX11 -lXfixes -lXss
exec 3< <(exec Xvfb -displayfd 1 -screen 0 1280x720x24 -nolisten tcp 2>/dev/null)
xserver=$!
read -r -u 3 display
export DISPLAY=:$display
trap 'pkill -f "^build/kinolo voorbeeld\.avi$" || true; kill "$xserver" 2>/dev/null || true; rm -rf "$work"' EXIT

KINOLO_ROOT_DISPLAY=$DISPLAY bash "$checkout/scripts/debian-root.sh" run "$root" bash -c "$command" \
  > "$work/command.log" 2>&1 &
run=$!
log=$work/command.log

# Installing and building take minutes; the program then starts from the command's own shell.
program=
for _ in $(seq 1200); do
  program=$(pgrep -n -f '^build/kinolo voorbeeld\.avi$') && break
  kill -0 $run 2>/dev/null || { fail "the command ended before the program started"; }
  sleep 1
done
[ -n "$program" ] || { fail "the program did not start within 20 minutes"; }

# The sample film is a moving test pattern: over the whole screen, its corners are never black,
# and the picture changes while it plays.
corners=(4 4 1275 4 4 715 1275 715)
inside=(320 360 960 360 640 180 640 540 200 600 1000 600)
shown=no
for _ in $(seq 100); do
  first=$("$work/xprobe" pixel "${corners[@]}")
  if ! grep -q '^0 0 0$' <<< "$first"; then shown=yes; break; fi
  sleep 0.1
done
[ $shown = yes ] || { fail "the sample film did not cover the screen: $first"; }
read -r _ width height < <("$work/xprobe" windows "$program") || true
[ "$width x $height" = "1280 x 720" ] || fail "the program's window is $width x $height, not the screen's 1280 x 720"
changed=no
first=$("$work/xprobe" pixel "${inside[@]}")
for _ in $(seq 40); do
  sleep 0.1
  [ "$("$work/xprobe" pixel "${inside[@]}")" != "$first" ] && { changed=yes; break; }
done
[ $changed = yes ] || fail "the sample film's picture did not change in 4 s"
read -r pointer _ < <("$work/xprobe" cursor) || true
[ "$pointer" = blank ] || fail "the pointer is $pointer over the film"

xdotool key Escape
status=0
for _ in $(seq 100); do kill -0 $run 2>/dev/null || break; sleep 0.1; done
kill -0 $run 2>/dev/null && { kill $run; fail "the program was still there 10 s after Esc"; }
wait $run || status=$?
[ $status -eq 0 ] || { fail "the command ended with $status"; }
echo "first_command_test: installed, built and played the sample film over the screen; Esc ended it with 0"
