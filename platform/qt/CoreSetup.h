#pragma once

// Inside the Qt side only: how a new media core is made a plain device.
#include <mpv/client.h>

#include "platform/MediaPlayer.h"
#include "platform/qt/MpvCore.h"

// The core's own video output for this machine's window system.
const char* ScreenVideoOutputs();
// The sound libraries' own lines on standard error, said only where asked for.
void QuietSoundLibraries();
// No configuration, scripts, on-screen controls, key bindings or downloads of its own; the picture
// stretched to the rectangle, the last picture kept at the end, and a machine without sound still
// showing the film; the sound output chosen, or nothing at all for the null outputs.
void SetUpAsDevice(mpv_handle* core, TMediaOutputs outputs);
