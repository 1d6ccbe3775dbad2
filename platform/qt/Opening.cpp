#include "platform/qt/Opening.h"

#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

AnsiString Explained(const AnsiString& what, AnsiString detail)
{
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' '))
        detail.pop_back();
    return detail.empty() ? what : what + " (" + detail + ")";
}

} // namespace

bool WaitUntilShowable(MpvCore& core, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    bool loaded = false;
    bool hasVideo = false;
    bool videoConfigured = false;
    AnsiString lastError;
    for (;;) {
        if (Clock::now() >= deadline)
            throw EMCIDeviceError("the film did not open within " + std::to_string(timeout.count()) + " ms");
        const mpv_event& event = core.WaitEvent(deadline - Clock::now());
        switch (event.event_id) {
        case MPV_EVENT_LOG_MESSAGE:
            lastError = static_cast<const mpv_event_log_message*>(event.data)->text;
            break;
        case MPV_EVENT_FILE_LOADED:
            loaded = true;
            hasVideo = core.VideoSelected();
            if (const auto refusal = RefusalOfLoadedFile(core.Tracks(), hasVideo))
                throw EMCIDeviceError(Explained(*refusal, lastError));
            break;
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto* change = static_cast<const mpv_event_property*>(event.data);
            if (std::string_view(change->name) == "vo-configured" && change->format == MPV_FORMAT_FLAG)
                videoConfigured = *static_cast<const int*>(change->data) != 0;
            // The core gives the video track up when its output fails after the load.
            if (loaded && hasVideo && !core.VideoSelected())
                throw EMCIDeviceError(Explained("the video could not be shown", lastError));
            break;
        }
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<const mpv_event_end_file*>(event.data);
            if (end->reason == MPV_END_FILE_REASON_ERROR)
                throw EMCIDeviceError(Explained(MpvCore::ErrorText(end->error), lastError));
            // A playlist or a folder would make the core open other files: not a film.
            if (end->reason == MPV_END_FILE_REASON_REDIRECT)
                throw EMCIDeviceError("the file is a list of other files, not a film");
            throw EMCIDeviceError("the film ended while it was being opened");
        }
        case MPV_EVENT_SHUTDOWN:
            throw EMCIDeviceError("the media core shut down");
        default:
            break;
        }
        if (loaded && (!hasVideo || videoConfigured))
            return hasVideo;
    }
}
