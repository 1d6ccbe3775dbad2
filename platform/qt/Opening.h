#pragma once

// Inside the Qt side only: the rules of an open.
#include <chrono>

#include "platform/qt/MpvCore.h"

// After Load: waits until the film is loaded and, when it has video, its video output has
// started, and returns whether it shows video. Loaded is not yet showable: the video output
// starts after the file is loaded and may fail on its own, leaving a black screen with sound;
// that counts as a failed open, and so does a film whose decoder can make no picture of what it is
// given, decided as soon as that shows (FirstPicture.h). Raises EMCIDeviceError with the reason
// (the core's own error line added where it has one) for every file that is not a film, and after
// the timeout.
bool WaitUntilShowable(MpvCore& core, std::chrono::milliseconds timeout);
