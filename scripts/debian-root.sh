#!/usr/bin/env bash
# Runs a command on a fresh Debian root of another release, as a new user's machine would be:
# makes the root with debootstrap (minbase) from this machine's own Debian mirror, clones this
# checkout into it and runs the command there as root, with no display and no standard input.
# Changes the machine (mounts, a folder of several GB): run it as root on a machine for testing.
#   scripts/debian-root.sh prepare RELEASE DIR        make the root (skipped when DIR has one)
#   scripts/debian-root.sh run DIR COMMAND...         clone the checkout to DIR/root/kinolo, run
#   scripts/debian-root.sh rerun DIR COMMAND...       run in the clone already there
# With KINOLO_ROOT_DISPLAY=:N the command draws on this machine's X server :N.
set -euo pipefail
checkout=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "debian-root: $*" >&2; exit 1; }

# The URI of the first apt source of this machine whose suites match the pattern.
mirror_of() {
  local pattern=$1
  { cat /etc/apt/sources.list.d/*.sources 2>/dev/null || true
    { grep -h '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true; } |
      awk '{ print "URIs: " $2; print "Suites: " $3; print "" }'
  } | awk -v pattern="$pattern" '
      /^URIs:/ { uri = $2 }
      /^Suites:/ { for (i = 2; i <= NF; i++) if (!found && $i ~ pattern) { print uri; found = 1 } }'
}

prepare() {
  local release=$1 root=$2
  [ -x "$root/usr/bin/apt-get" ] && return 0
  local archive security
  archive=$(mirror_of '^[a-z]+(-updates)?$')
  security=$(mirror_of '-security$')
  [ -n "$archive" ] || fail "no Debian mirror in this machine's apt sources"
  debootstrap --variant=minbase "$release" "$root" "$archive" > "$root.debootstrap.log" 2>&1 ||
    { tail -20 "$root.debootstrap.log" >&2; fail "debootstrap $release failed"; }
  {
    printf 'Types: deb\nURIs: %s\nSuites: %s %s-updates\nComponents: main\n' "$archive" "$release" "$release"
    printf 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n'
    [ -z "$security" ] ||
      printf '\nTypes: deb\nURIs: %s\nSuites: %s-security\nComponents: main\nSigned-By: %s\n' \
        "$security" "$release" /usr/share/keyrings/debian-archive-keyring.gpg
  } > "$root/etc/apt/sources.list.d/debian.sources"
  rm -f "$root/etc/apt/sources.list"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
}

mounted=()
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || true
  done
}

run() {
  local clone=$1 root=$2; shift 2
  [ -x "$root/usr/bin/apt-get" ] || fail "no Debian root in $root"
  trap unmount_all EXIT
  local point
  local display=() points=(proc sys dev dev/pts dev/shm)
  if [ -n "${KINOLO_ROOT_DISPLAY:-}" ]; then
    display=(DISPLAY="$KINOLO_ROOT_DISPLAY")
    points+=(tmp/.X11-unix)
  fi
  for point in "${points[@]}"; do
    mountpoint -q "$root/$point" && continue
    mkdir -p "$root/$point"
    case $point in
      proc) mount -t proc proc "$root/proc" ;;
      *) mount --bind "/$point" "$root/$point" ;;
    esac
    mounted+=("$root/$point")
  done
  if [ "$clone" = yes ]; then
    rm -rf "$root/root/kinolo"
    git clone -q "$checkout" "$root/root/kinolo"
  fi
  chroot "$root" /usr/bin/env -i CI="${CI:-true}" HOME=/root LANG=C.UTF-8 TERM=dumb "${display[@]}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c 'cd /root/kinolo && "$@"' bash "$@" < /dev/null
}

case "${1:-}" in
  prepare) [ $# -eq 3 ] || fail "usage: prepare RELEASE DIR"; prepare "$2" "$3" ;;
  run) [ $# -ge 3 ] || fail "usage: run DIR COMMAND..."; shift; run yes "$@" ;;
  rerun) [ $# -ge 3 ] || fail "usage: rerun DIR COMMAND..."; shift; run no "$@" ;;
  *) fail "usage: $0 prepare RELEASE DIR | run DIR COMMAND... | rerun DIR COMMAND..." ;;
esac
