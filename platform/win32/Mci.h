#pragma once

#include "platform/win32/Native.h"

#include <mmsystem.h>

// The multimedia control interface, loaded from the system's own folder when the first film is
// opened through it and never imported: winmm is not one of Windows' known libraries, so an
// import would be looked for beside the program first, where anyone may have put a file of that
// name.
using MciSendCommandFunction = MCIERROR(WINAPI*)(MCIDEVICEID, UINT, DWORD_PTR, DWORD_PTR);
using MciGetErrorStringFunction = BOOL(WINAPI*)(MCIERROR, LPWSTR, UINT);

// Null where the system lacks it.
struct Mci {
    MciSendCommandFunction sendCommand = nullptr;
    MciGetErrorStringFunction getErrorString = nullptr;
};

// Loaded once and kept for the rest of the run (an abandoned device may still use it).
const Mci& LoadMci();
