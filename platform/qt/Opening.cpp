#include "platform/qt/Opening.h"

#include <algorithm>
#include <string_view>

#include "platform/Diagnostics.h"
#include "platform/qt/FirstPicture.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often a loaded film still without its picture is judged again while the core says nothing.
constexpr milliseconds JudgeEvery{100};

// The detail comes trimmed from FirstPictureWatch, which keeps the core's lines.
AnsiString Explained(const AnsiString& what, const AnsiString& detail)
{
    return detail.empty() ? what : what + " (" + detail + ")";
}

AnsiString Undecodable(const FirstPictureWatch& picture, const std::string& evidence)
{
    const std::string cause = picture.Cause();
    const AnsiString what = "the picture could not be decoded";
    return cause.empty() ? Explained(what, evidence) : Explained(what + ": " + cause, evidence);
}

// With KINOLO_DETAILS=1 the core's own warnings and errors during the open, which name what its
// demuxer or decoder refused; a damaged film's decoder refuses every packet, so only the first few.
class CoreLinesAsDetails {
public:
    void Report(const CoreLogLine& line)
    {
        if (reported > Shown || !DetailsShown(TDiagnosticArea::Media))
            return;
        std::string_view text = line.text;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.remove_suffix(1);
        ReportDetail(TDiagnosticArea::Media,
                     reported == Shown ? AnsiString("the media core said more, left out here")
                                       : "the media core said (" + std::string(line.level) + ", " +
                                             std::string(line.prefix) + "): " + std::string(text));
        ++reported;
    }

private:
    static constexpr int Shown = 20;
    int reported = 0;
};

milliseconds Since(Clock::time_point start) { return std::chrono::duration_cast<milliseconds>(Clock::now() - start); }

} // namespace

bool WaitUntilShowable(MpvCore& core, milliseconds timeout)
{
    const auto opened = Clock::now();
    const auto deadline = opened + timeout;
    bool loaded = false;
    bool hasVideo = false;
    bool videoConfigured = false;
    FirstPictureWatch picture;
    CoreLinesAsDetails details;
    // The core gives the video track up when its output fails after the load.
    const auto throwIfVideoGivenUp = [&] {
        if (loaded && hasVideo && !core.VideoSelected())
            throw EMCIDeviceError(Explained("the video could not be shown", picture.LastError()));
    };
    for (;;) {
        // A film whose source delivers is decided by what its decoder made of it, long before the
        // timeout, which is left for a source that delivers nothing (a pipe, a stalled mount).
        const bool awaitingPicture = loaded && hasVideo && !videoConfigured;
        if (awaitingPicture) {
            if (const auto evidence = picture.PictureCannotCome(Since(opened), [&] { return core.SourceBehind(); }))
                throw EMCIDeviceError(Undecodable(picture, *evidence));
        }
        const auto now = Clock::now();
        if (now >= deadline)
            throw EMCIDeviceError(Explained("the film did not open within " + std::to_string(timeout.count()) + " ms",
                                            picture.LastError()));
        const auto wait = awaitingPicture ? std::min<Clock::duration>(deadline - now, JudgeEvery) : deadline - now;
        const mpv_event& event = core.WaitEvent(wait);
        switch (event.event_id) {
        case MPV_EVENT_LOG_MESSAGE: {
            const auto* line = static_cast<const mpv_event_log_message*>(event.data);
            const CoreLogLine read{line->level, line->prefix, line->text};
            picture.Read(read);
            details.Report(read);
            break;
        }
        case MPV_EVENT_HOOK:
            core.AnswerHook(event);
            break;
        case MPV_EVENT_FILE_LOADED:
            loaded = true;
            hasVideo = core.VideoSelected();
            if (const auto refusal = RefusalOfLoadedFile(core.Tracks(), hasVideo))
                throw EMCIDeviceError(Explained(*refusal, picture.LastError()));
            break;
        case MPV_EVENT_PLAYBACK_RESTART:
            // The core starts a paused film once its first picture is ready, or once its decoder has
            // run out of film without one.
            throwIfVideoGivenUp();
            videoConfigured = videoConfigured || core.Flag("vo-configured", false);
            if (loaded)
                picture.CoreStarted();
            break;
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto* change = static_cast<const mpv_event_property*>(event.data);
            const std::string_view name = change->name;
            if (change->format == MPV_FORMAT_FLAG && name == "vo-configured")
                videoConfigured = *static_cast<const int*>(change->data) != 0;
            if (change->format == MPV_FORMAT_FLAG && name == "eof-reached" && *static_cast<const int*>(change->data) != 0)
                picture.AtEnd();
            throwIfVideoGivenUp();
            break;
        }
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<const mpv_event_end_file*>(event.data);
            if (end->reason == MPV_END_FILE_REASON_ERROR)
                throw EMCIDeviceError(Explained(MpvCore::ErrorText(end->error), picture.LastError()));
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
