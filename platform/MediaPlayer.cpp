#include "platform/MediaPlayer.h"

#include <cstdio>

#include "platform/Form.h"
#include "platform/Panel.h"

TPanel* TMediaPlayer::DisplayPanel() const
{
    if (displayName.empty() || Owner() == nullptr)
        return nullptr;
    return dynamic_cast<TPanel*>(Owner()->FindComponent(displayName));
}

void TMediaPlayer::Open()
{
    Close();
    try {
        OpenDevice();
    } catch (const EMCIDeviceError& error) {
        // The person sees only the viewer's short warning; the cause is for whoever reads the log.
        std::fprintf(stderr, "kinolo: '%s' could not be opened: %s\n", FileName.c_str(), error.Message.c_str());
        throw;
    }
}
