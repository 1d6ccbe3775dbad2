#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of the test build's own (made on first use):
# no Mono or Gecko prompts, and Direct3D drawn through GDI, since the video renderer draws
# nothing through OpenGL in a virtual X server. Usage: wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
set -euo pipefail
prefix=$1; shift
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
wine=$(command -v wine64 || command -v wine)
if [ ! -e "$prefix/.kinolo-ready" ]; then
  mkdir -p "$prefix"
  "$wine" wineboot -i >/dev/null 2>&1
  "$wine" reg add 'HKCU\Software\Wine\Direct3D' /v renderer /d gdi /f >/dev/null 2>&1
  "$wineserver" -w
  touch "$prefix/.kinolo-ready"
fi
exec "$wine" "$@"
