#!/usr/bin/env bash
# Builds kinolo.exe for 64-bit Windows with mingw-w64 (one static program file, system DLLs only)
# into build-windows, with the sample film beside it, and the packages:
# build-windows/kinolo-VERSION.msi (the Windows Installer package for installing on many PCs;
# where wixl is installed) and build-windows/kinolo-VERSION-windows.zip (the program and the
# sample film in one folder, for a PC without administrator rights). Extra arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."
# The tests only when asked for (scripts/test.sh does): they need the test packages.
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF "$@"
cmake --build build-windows -j "$(nproc)"
rm -f build-windows/kinolo-*-windows.exe
cd build-windows
cpack -G ZIP
