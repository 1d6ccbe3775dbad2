#pragma once

#include <memory>

// Inside the layer only: holds off the desktop's screen saver through the freedesktop ScreenSaver
// service on the session bus, where one exists. (On X11 the media core also suspends the X
// screen saver and display power saving while it plays.) Released when told, and by the bus
// itself when the program ends.
// Whether this session has a bus to ask: a bus address that is not the "disabled:" one the layer
// names when there is none, or the session's bus socket in $XDG_RUNTIME_DIR.
bool SessionBusExists();

class TScreenSaverInhibitor {
public:
    TScreenSaverInhibitor();
    ~TScreenSaverInhibitor();
    TScreenSaverInhibitor(const TScreenSaverInhibitor&) = delete;
    TScreenSaverInhibitor& operator=(const TScreenSaverInhibitor&) = delete;

    // Asks for (true) or gives back (false) the inhibition; repeated calls change nothing.
    void Hold(bool hold);

private:
    struct State;
    std::shared_ptr<State> state;
};
