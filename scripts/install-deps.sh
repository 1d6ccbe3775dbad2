#!/usr/bin/env bash
# Installs what Kinolo needs from Debian's packages: to build and play; with --tests also to run
# every test (an X server, input and screen tools, a window manager, fonts, a sound server); with
# --bench also the general players the benchmark compares against; with --windows what the
# Windows build needs. Every name below is the same on Debian 12 and Debian 13.
set -euo pipefail

# qt6-wayland: Qt's platform for a Wayland session, and qt6-translations-l10n: Qt's own texts in
# the desktop's language; both loaded at run time (no build dependency).
build=(build-essential cmake pkg-config qt6-base-dev qt6-wayland qt6-translations-l10n libmpv-dev libseccomp-dev ffmpeg)
tests=(libgtest-dev python3 xvfb xauth xdotool x11-utils x11-xserver-utils xclip wmctrl openbox libx11-dev libxfixes-dev
       libxss-dev fonts-dejavu-core pulseaudio pulseaudio-utils xfwm4 tint2 dbus-daemon dbus-bin python3-dbus
       python3-gi binutils-mingw-w64-x86-64 locales sway grim wtype xwayland weston mutter desktop-file-utils
       libglib2.0-bin at-spi2-core gir1.2-atspi-2.0)

# The Windows build: the cross compiler, Python (which enters the program file's load
# configuration), the zip, the Windows Installer package (wixl, msitools) and its signing
# (osslsigncode, openssl); under --tests also Wine with GStreamer's decoders, which its
# DirectShow-based media device plays through.
windows=(g++-mingw-w64-x86-64 python3 zip wixl msitools osslsigncode openssl)
wine=(wine wine64 gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly gstreamer1.0-libav)

# KDE's compositor alone: with what it recommends it would bring most of a Plasma desktop. Debian's
# own package checks, lintian and hardening-check (in devscripts), without the rest of a packager's
# tools. The players a classroom PC has beside Kinolo (Haruna is the one KDE 6's list names),
# GNOME's list of default programs and KDE's service library (KDE 6's where the release has it),
# for the package test's check that installing Kinolo takes no kind of film from them. PipeWire
# with WirePlumber, the other sound server the tests play to (without its ALSA plugin, which would
# take over ALSA's default device).
tests_alone=(kwin-wayland lintian devscripts mpv vlc totem haruna gnome-session-common xdg-utils pipewire pipewire-pulse
             wireplumber)

bench=(mpv wf-recorder gstreamer1.0-plugins-base-apps gstreamer1.0-plugins-good gstreamer1.0-libav gstreamer1.0-x)

packages=("${build[@]}")
case "${1:-}" in
  --tests) packages+=("${tests[@]}" "${windows[@]}" "${wine[@]}") ;;
  --bench) packages+=("${tests[@]}" "${windows[@]}" "${wine[@]}" "${bench[@]}") ;;
  --windows) packages+=("${windows[@]}") ;;
esac

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update
"${as_root[@]}" apt-get install -y "${packages[@]}"
case "${1:-}" in
  --tests|--bench)
    kde_service=libkf5service-dev
    apt-cache show libkf6service-dev > /dev/null 2>&1 && kde_service=libkf6service-dev
    "${as_root[@]}" apt-get install -y --no-install-recommends "${tests_alone[@]}" "$kde_service" ;;
esac
