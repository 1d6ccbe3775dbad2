#!/usr/bin/env bash
# Installs what Kinolo needs from Debian 12's packages: to build and play, or with --tests also
# to run every test (an X server, input and screen tools, a window manager, fonts).
set -euo pipefail

build=(build-essential cmake pkg-config qt6-base-dev libmpv-dev ffmpeg)
tests=(libgtest-dev python3 xvfb xdotool x11-utils x11-xserver-utils xclip wmctrl openbox libx11-dev libxfixes-dev
       fonts-dejavu-core pulseaudio pulseaudio-utils)

packages=("${build[@]}")
[ "${1:-}" = "--tests" ] && packages+=("${tests[@]}")

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update
"${as_root[@]}" apt-get install -y "${packages[@]}"
