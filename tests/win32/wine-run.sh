#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of the test build's own (made on first use):
# no Mono or Gecko prompts. Direct3D is drawn through GDI on Wine before 10 (Debian 12's 8.0),
# whose DirectShow video renderer draws nothing through OpenGL in a virtual X server; Wine 10
# (Debian 13) draws there through OpenGL, and its GDI path faults in the renderer's first copy of a
# picture. Through GDI, Wine 8 has no Direct3D 11 device at all, and through OpenGL it shows no
# Direct3D picture in a child window, so its prefix has no Media Engine, as an N edition of
# Windows without its Media Feature Pack: there the program plays through MCI.
# KINOLO_WINE_DLL_OVERRIDES adds overrides of a test's own (mfmediaengine=d does the same under
# Wine 10; Wine's own DirectShow needs mfplat, so that one stays).
# Under Wine 8 its windows are all Wine's own to manage (Managed=N): a virtual X server has no
# window manager, and Wine 8 gives the keyboard to a window only where none is running, as
# Windows' shell gives it to a new program's first window (a dialog with a caption would otherwise
# have it only once clicked). Wine 10 gives it by itself, and its OpenGL drawing fails in windows
# it manages alone.
# KINOLO_WINE_PREFIX=stock makes a prefix as Wine makes it, with none of the above: Media
# Foundation's Media Engine, Direct3D through OpenGL, and windows left to the desktop's window manager.
# A program that faults ends there and then, with Wine's report on standard error and no crash
# dialog: such a dialog would stay on the desktop and stand in the next test's way.
# Usage: wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
set -euo pipefail
prefix=$1; shift
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml=${KINOLO_WINE_DLL_OVERRIDES:+;$KINOLO_WINE_DLL_OVERRIDES}"
wine=$(command -v wine64 || command -v wine)
if [ ! -e "$prefix/.kinolo-ready" ]; then
  mkdir -p "$prefix"
  "$wine" wineboot -i >/dev/null 2>&1
  version=$("$wine" --version | sed -E 's/^wine-([0-9]+).*/\1/')
  if [ "$version" -lt 10 ] && [ "${KINOLO_WINE_PREFIX:-}" != stock ]; then
    "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    "$wine" reg add 'HKCU\Software\Wine\Direct3D' /v renderer /d gdi /f >/dev/null 2>&1
    "$wine" reg add 'HKCU\Software\Wine\DllOverrides' /v mfmediaengine /d '' /f >/dev/null 2>&1
  fi
  "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  "$wineserver" -w
  touch "$prefix/.kinolo-ready"
fi
exec "$wine" "$@"
