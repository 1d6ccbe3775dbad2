#include "platform/MediaPlayer.h"

#include <QObject>
#include <QPointer>

#include "platform/Diagnostics.h"
#include "platform/Form.h"
#include "platform/Panel.h"
#include "platform/qt/MpvCore.h"
#include "platform/qt/Opening.h"
#include "platform/qt/ScreenSaver.h"
#include "platform/qt/SurfaceChoice.h"

namespace {

// How long Play waits for the rewind of an ended film to land.
constexpr std::chrono::milliseconds RewindBound{1000};

} // namespace

// One open film: the core, the window it draws into and the screen saver held while it plays.
// The QObject receives the core's events on the GUI thread.
struct TMediaPlayer::Device : QObject {
    // A failed open leaves a whole Device behind for its destructor to take apart.
    void Open(const AnsiString& fileName, TMediaOutputs outputs, TPanel* display, std::chrono::milliseconds timeout)
    {
        core = std::make_unique<MpvCore>(outputs);
        if (display != nullptr)
            displayRect = TRect{0, 0, display->Width(), display->Height()};
        if (outputs == TMediaOutputs::Screen && display != nullptr) {
            surface = NewVideoSurface(*display);
            surface->beforeDestroy = [this] { core.reset(); };
            surface->PrepareCore(*core);
        } else if (outputs == TMediaOutputs::Screen) {
            core->UseScreenVideoOutput();
        }
        core->KeepLogLines(true);
        core->Start();
        if (surface)
            surface->Attach(*core);
        const auto opening = std::chrono::steady_clock::now();
        core->Load(fileName);
        hasVideo = WaitUntilShowable(*core, timeout);
        ReportOpened(fileName, std::chrono::steady_clock::now() - opening);
        if (surface && hasVideo)
            surface->PictureWillCover();
        core->KeepLogLines(false);
        core->PostEventsTo(this, [this] { Drain(); });
    }

    ~Device() override
    {
        core.reset();
        if (surface) {
            surface->beforeDestroy = nullptr;
            delete surface;
        }
    }

    void Play(bool rewind)
    {
        if (!core)
            throw EMCIDeviceError("the device has closed with its display");
        if (rewind && core->Flag("eof-reached", false)) {
            core->SeekToStart(RewindBound);
            // The rewind read and dropped the events that would have told this.
            HoldScreenSaverWhilePlaying();
        }
        if (surface && hasVideo)
            surface->StartWhenShown([this] { StartPending(); });
        else
            MpvCore::Check(core->SetPaused(false));
    }

    void Stop()
    {
        if (!core)
            throw EMCIDeviceError("the device has closed with its display");
        if (surface)
            surface->CancelPendingStart();
        MpvCore::Check(core->SetPaused(true));
    }

    // A film waiting for its window to reach the screen counts as playing already. At the end
    // the core keeps the last picture and pauses by itself.
    bool Playing() const
    {
        const bool started = (surface && surface->StartIsPending()) || !core->Flag("pause", true);
        return started && !core->Flag("eof-reached", false);
    }

    std::unique_ptr<MpvCore> core;
    QPointer<VideoSurface> surface;
    bool hasVideo = false;
    bool startedOnce = false;
    std::optional<TRect> displayRect;

private:
    // What a school's IT needs to tell one PC's playback from another's.
    void ReportOpened(const AnsiString& fileName, std::chrono::steady_clock::duration took) const
    {
        if (!DetailsShown(TDiagnosticArea::Media))
            return;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
        ReportDetail(TDiagnosticArea::Media,
                     "'" + fileName + "' opened with the media core in " + std::to_string(ms) + " ms: video " +
                         core->Text("video-codec", "none") + " to " + core->Text("current-vo", "none") + ", sound " +
                         core->Text("audio-codec", "none") + " to " + core->Text("current-ao", "none"));
    }

    // From an event or a timer there is nobody to report to but standard error; a core that
    // refuses this has already shut down, which its events tell.
    void StartPending()
    {
        if (!core)
            return;
        // As the window reaches the screen the core's video output is still drawing the first
        // picture at the window's full size, into buffers it has only just made. Merely unpaused,
        // the sound started at once and the pictures after the first came too late and were
        // dropped (up to 12 on a 3840x2160 screen). Started the way it starts after a seek, the
        // core holds the sound until the picture is shown. Only the film's first start, and only
        // where the core draws into the window itself: a later one resumes where it stopped.
        const bool rewind = !startedOnce && surface && surface->FirstStartRewinds();
        startedOnce = true;
        if (const int status = rewind ? core->PlayFromFirstPicture() : core->SetPaused(false); status < 0)
            ReportDiagnostic(TDiagnosticArea::Media, "the film's start was refused: " + MpvCore::ErrorText(status));
    }

    void Drain()
    {
        bool playbackChanged = false;
        while (core) {
            const mpv_event& event = core->WaitEvent(std::chrono::seconds(0));
            if (event.event_id == MPV_EVENT_NONE)
                break;
            if (event.event_id == MPV_EVENT_HOOK)
                core->AnswerHook(event);
            playbackChanged = playbackChanged || event.event_id == MPV_EVENT_PROPERTY_CHANGE;
        }
        if (playbackChanged)
            HoldScreenSaverWhilePlaying();
    }

    // Held while the film plays; a paused or ended film lets the screen saver come back.
    void HoldScreenSaverWhilePlaying()
    {
        if (core)
            screenSaver.Hold(!core->Flag("pause", true) && !core->Flag("eof-reached", false));
    }

    TScreenSaverInhibitor screenSaver;
};

TMediaPlayer::TMediaPlayer(TForm* owner, const TMediaPlayerLayout& layout)
    : TComponent(owner, layout.Name), displayName(layout.Display), autoRewind(layout.AutoRewind)
{
}

TMediaPlayer::~TMediaPlayer() { Close(); }

void TMediaPlayer::OpenDevice()
{
    auto opening = std::make_unique<Device>();
    opening->Open(FileName, Outputs, DisplayPanel(), OpenTimeout);
    device = std::move(opening);
}

void TMediaPlayer::PlayDevice() { device->Play(autoRewind); }

void TMediaPlayer::StopDevice() { device->Stop(); }

void TMediaPlayer::Close() { device.reset(); }

TMPModes TMediaPlayer::Mode() const
{
    if (!device || !device->core)
        return mpNotReady;
    return device->Playing() ? mpPlaying : mpStopped;
}

void TMediaPlayer::SetDisplayRect(const TRect& rect)
{
    if (!device || !device->hasVideo)
        return;
    device->displayRect = rect;
    if (device->surface)
        device->surface->setGeometry(rect.Left, rect.Top, rect.Right, rect.Bottom);
}

std::optional<TRect> TMediaPlayer::DisplayRect() const
{
    if (!device || !device->hasVideo)
        return std::nullopt;
    return device->displayRect;
}
