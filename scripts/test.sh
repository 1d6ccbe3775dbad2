#!/usr/bin/env bash
# Builds Kinolo with its tests and runs them all: the unit tests on Qt's offscreen platform and
# the end-to-end tests, which start their own X servers; then the Windows build (mingw-w64), whose
# unit and end-to-end tests run under Wine in Wine prefixes of their own. With --sanitize the
# Linux tests run on a build with AddressSanitizer and UndefinedBehaviorSanitizer, in
# build-sanitize (the Windows build is left out). With --build-only it builds and runs nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
options=()
sanitize=no
build_only=no
for argument in "$@"; do
  case $argument in
    --sanitize) sanitize=yes ;;
    --build-only) build_only=yes ;;
    *) echo "usage: $0 [--sanitize] [--build-only]" >&2; exit 2 ;;
  esac
done
if [ "$sanitize" = yes ]; then
  build=build-sanitize
  options=(-DKINOLO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
  # Without the list of suppressions used, which LeakSanitizer would print after every run that
  # matched one: the tests read the program's standard error.
  export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  # On Debian 13 a sanitized program takes 1.3-1.5 s to end from its open dialog (0.3 s unsanitized).
  export KINOLO_END_TIME_SCALE=2
  # The full-screen tests' 20 starts in a row count starts; here 2 are enough to find memory faults.
  export KINOLO_REPEATED_STARTS=2
fi
cmake -S . -B "$build" -DBUILD_TESTING=ON -DKINOLO_TESTS_REQUIRED=ON "${options[@]}"
cmake --build "$build" -j "$(nproc)"
if [ "$build" = build ]; then
  bash scripts/build-windows.sh -DBUILD_TESTING=ON -DKINOLO_TESTS_REQUIRED=ON -DKINOLO_XPROBE="$PWD/build/tests/xprobe"
fi
[ "$build_only" = no ] || exit 0
status=0
ctest --test-dir "$build" --output-on-failure || status=$?
if [ "$build" = build ]; then
  ctest --test-dir build-windows --output-on-failure || status=$?
fi
exit "$status"
