#!/usr/bin/env bash
# Builds Kinolo with its tests and runs them all: the unit tests on Qt's offscreen platform and
# the end-to-end tests, which start their own X servers.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DBUILD_TESTING=ON
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure
