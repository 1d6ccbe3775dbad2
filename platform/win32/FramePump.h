#pragma once

#include <memory>

#include "platform/win32/MediaEngineApi.h"
#include "platform/win32/Picture.h"

// Inside the Windows side only: a thread of its own that takes each new frame from the engine
// (which serves frames and draws none itself) and presents it once. Nothing is presented before
// the window is on the screen, so the first frame drawn is the first one seen; the window gets
// its frame again when asked.
class FramePump {
public:
    FramePump(MediaEngineApi::IMFMediaEngine* engine, std::shared_ptr<Picture> picture, HWND window);
    // Waits for the thread a short while; one caught inside the engine is left to the process,
    // with what it uses.
    ~FramePump();
    FramePump(const FramePump&) = delete;
    FramePump& operator=(const FramePump&) = delete;

    // The window was uncovered, shown or resized.
    void Repaint();

private:
    struct Shared;
    static DWORD WINAPI Main(void* shared);

    std::shared_ptr<Shared> shared;
    HANDLE thread = nullptr;
};
