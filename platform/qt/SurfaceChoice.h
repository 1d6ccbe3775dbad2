#pragma once

// Inside the Qt side only: which surface shows the core's picture on this window system.
#include "platform/qt/VideoSurface.h"

class TPanel;

// A new surface over the whole display panel, shown. On X11 the core draws into a native window
// of ours by its id; on Wayland, which has no such ids, it renders into memory through the render
// API and the surface paints that. Raises EMCIDeviceError where the window system has no way to
// show the picture: there the film cannot be shown, which is a failed open, not a black screen.
VideoSurface* NewVideoSurface(TPanel& display);
