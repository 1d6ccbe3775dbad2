#!/usr/bin/env bash
# Builds kinolo.exe for 64-bit Windows with mingw-w64 (one static program file, system DLLs only)
# into build-windows, with the sample film beside it, and the packages for teachers:
# build-windows/kinolo-VERSION-windows.zip (the program and the sample film in one folder) and,
# where NSIS is installed, build-windows/kinolo-VERSION-windows.exe (an installer with a
# Start-menu entry and an uninstaller). Extra arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build build-windows -j "$(nproc)"
cd build-windows
cpack -G ZIP
if command -v makensis >/dev/null; then
  cpack -G NSIS
fi
