#include "platform/MediaPlayer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string_view>
#include <thread>
#include <utility>

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <mpv/client.h>

#include "platform/Form.h"
#include "platform/Panel.h"
#include "platform/qt/Bounded.h"
#include "platform/qt/Native.h"
#include "platform/qt/ScreenSaver.h"

namespace {

using Clock = std::chrono::steady_clock;

// The GPU output where the GPU really accelerates, otherwise the plain image output; both embed
// into a window of ours. mpv refuses software OpenGL itself, but finding that out loads and starts
// the whole OpenGL stack (about 0.4 s and 50 MB here), so without a GPU device it is not tried.
const char* ScreenVideoOutputs()
{
    std::error_code ignored;
    bool gpu = std::filesystem::exists("/dev/nvidiactl", ignored);
    for (const auto& node : std::filesystem::directory_iterator("/dev/dri", ignored))
        gpu = gpu || node.path().filename().string().starts_with("renderD");
    return gpu ? "gpu,x11" : "x11";
}

// The sound servers and the kernel's own sound output, in the core's own order. Left out are the
// outputs that only wrap these same back-ends again (SDL, OpenAL): on a machine without sound,
// SDL's probe alone held the first picture back by about 0.1 s. A core without the PipeWire
// output takes the others; one that knows none of them keeps its own list.
void ChooseSoundOutputs(mpv_handle* mpv)
{
    if (mpv_set_option_string(mpv, "ao", "pipewire,pulse,alsa,jack") < 0)
        mpv_set_option_string(mpv, "ao", "pulse,alsa,jack");
}

// Options that make the core a plain device: no configuration, scripts, on-screen controls, key
// bindings or downloads, the picture stretched to the rectangle, the last picture kept at the end,
// and a machine without sound still showing the film.
constexpr std::pair<const char*, const char*> DeviceOptions[] = {
    {"config", "no"},
    {"terminal", "no"},
    {"load-scripts", "no"},
    {"osc", "no"},
    {"ytdl", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"input-cursor", "no"},
    {"cursor-autohide", "no"},
    {"osd-level", "0"},
    {"keep-open", "yes"},
    {"keepaspect", "no"},
    {"audio-fallback-to-null", "yes"},
    {"audio-display", "no"},
    {"sub-auto", "no"},
    {"audio-file-auto", "no"},
    // A playlist, an EDL text, an archive or a reference movie would make the core open other
    // files or URLs than the one named: such a file is not a film.
    {"access-references", "no"},
    {"load-unsafe-playlists", "no"},
    {"ordered-chapters", "no"},
    // Without a GPU every picture is scaled to the screen in software: bilinear with the fast
    // flags costs about half of the default (lanczos) and looks no different from a classroom seat.
    {"sws-scaler", "bilinear"},
    {"sws-fast", "yes"},
    {"pause", "yes"},
    {"idle", "yes"},
};
// Present in some versions of the core only; where missing the default already does no harm.
constexpr std::pair<const char*, const char*> OptionalDeviceOptions[] = {
    {"input-builtin-bindings", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"cover-art-auto", "no"},
    {"sws-allow-zimg", "no"},
};

// A name that does not start at the root is made relative explicitly, so the core reads every
// name as a local file: never as a URL, a protocol ("av://", "lavfi://") or "-" for standard input.
AnsiString LocalFileArgument(const AnsiString& fileName)
{
    if (!fileName.empty() && fileName.front() == '/')
        return fileName;
    return "./" + fileName;
}

// The native window that the core's video window lives in, a child of the display panel. If it
// goes with its panel before the player is closed, the core is stopped first.
class VideoSurface : public QWidget {
public:
    explicit VideoSurface(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_DontCreateNativeAncestors);
        QPalette black = palette();
        black.setColor(QPalette::Window, Qt::black);
        setPalette(black);
        setAutoFillBackground(true);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(parent->rect());
        show();
    }
    ~VideoSurface() override
    {
        if (beforeDestroy)
            beforeDestroy();
    }
    std::function<void()> beforeDestroy;
};

} // namespace

struct TMediaPlayer::Device : QObject {
    ~Device() override
    {
        ShutDown();
        if (surface) {
            surface->beforeDestroy = nullptr;
            delete surface;
        }
    }

    void Load(const AnsiString& fileName, TMediaOutputs outputs, TPanel* display, std::chrono::milliseconds timeout)
    {
        mpv = mpv_create();
        if (mpv == nullptr)
            throw EMCIDeviceError("the media core could not be created");
        for (const auto& [name, value] : DeviceOptions)
            Check(mpv_set_option_string(mpv, name, value));
        for (const auto& [name, value] : OptionalDeviceOptions)
            mpv_set_option_string(mpv, name, value);
        if (display != nullptr)
            displayRect = TRect{0, 0, display->Width(), display->Height()};
        if (outputs == TMediaOutputs::Null) {
            Check(mpv_set_option_string(mpv, "vo", "null"));
            Check(mpv_set_option_string(mpv, "ao", "null"));
        } else {
            Check(mpv_set_option_string(mpv, "vo", ScreenVideoOutputs()));
            ChooseSoundOutputs(mpv);
            if (display != nullptr)
                EmbedInto(*display);
        }
        mpv_request_log_messages(mpv, "error");
        Check(mpv_initialize(mpv));
        mpv_observe_property(mpv, 0, "vo-configured", MPV_FORMAT_FLAG);
        mpv_observe_property(mpv, 0, "vid", MPV_FORMAT_STRING);
        mpv_observe_property(mpv, 0, "pause", MPV_FORMAT_FLAG);
        mpv_observe_property(mpv, 0, "eof-reached", MPV_FORMAT_FLAG);
        const AnsiString argument = LocalFileArgument(fileName);
        const char* command[] = {"loadfile", argument.c_str(), nullptr};
        Check(mpv_command(mpv, command));
        WaitUntilShowable(timeout);
        mpv_request_log_messages(mpv, "no");
        // From here on the core's thread only posts to ours; events are drained there.
        mpv_set_wakeup_callback(mpv, &Device::Wakeup, this);
    }

    // Stops the core and waits for its threads; afterwards it calls back no more. Not forever: a
    // video output stuck in its window system would keep the program and its black window up
    // with nothing left to close them. By then the close query has brought the pointer back.
    void ShutDown()
    {
        if (mpv == nullptr)
            return;
        mpv_set_wakeup_callback(mpv, nullptr, nullptr);
        mpv_handle* core = std::exchange(mpv, nullptr);
        if (!FinishWithin([core] { mpv_terminate_destroy(core); }, ShutDownBound)) {
            std::fprintf(stderr, "kinolo: the media core did not stop within %lld ms; ending without it\n",
                         static_cast<long long>(ShutDownBound.count()));
            std::_Exit(0);
        }
    }

    // Playing starts once the display's window is on the screen: a film started while its window
    // is still being mapped would lose its first pictures and play its sound over a blank
    // screen. A window the window system never shows starts it anyway after a moment.
    void PlayWhenShown()
    {
        QWindow* screenWindow = surface && hasVideo ? surface->window()->windowHandle() : nullptr;
        if (screenWindow == nullptr || screenWindow->isExposed()) {
            Unpause();
            return;
        }
        startPending = true;
        screenWindow->installEventFilter(this);
        QTimer::singleShot(StartWithoutExposure, this, [this] { StartPending(); });
    }

    void CancelPendingStart() { startPending = false; }

    bool StartIsPending() const { return startPending; }

    void Unpause() { Check(SetPaused(false)); }

    // The core's status: below zero when it refused.
    int SetPaused(bool paused)
    {
        int flag = paused ? 1 : 0;
        return mpv_set_property(mpv, "pause", MPV_FORMAT_FLAG, &flag);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            StartPending();
        }
        return false;
    }

    bool Flag(const char* property, bool fallback) const
    {
        int value = fallback ? 1 : 0;
        if (mpv != nullptr)
            mpv_get_property(mpv, property, MPV_FORMAT_FLAG, &value);
        return value != 0;
    }

    mpv_handle* mpv = nullptr;
    QPointer<VideoSurface> surface;
    // Held while the film plays; a paused or ended film lets the screen saver come back.
    TScreenSaverInhibitor screenSaver;
    bool hasVideo = false;
    std::optional<TRect> displayRect;

private:
    bool startPending = false;
    static constexpr std::chrono::milliseconds StartWithoutExposure{1000};
    static constexpr std::chrono::milliseconds ShutDownBound{2000};

    void StartPending()
    {
        if (!startPending || mpv == nullptr)
            return;
        startPending = false;
        // From an event or a timer there is nobody to report to; a core that refuses this has
        // already shut down, which its events tell.
        SetPaused(false);
    }

    void EmbedInto(TPanel& display)
    {
        // Only X11 has window ids to draw into; elsewhere the film cannot be shown, which is a
        // failed open, not a black screen.
        const QString platform = QGuiApplication::platformName();
        if (platform != "xcb")
            throw EMCIDeviceError("the picture cannot be shown on the '" + platform.toStdString() + "' window system");
        surface = new VideoSurface(NativeWidget(display));
        surface->beforeDestroy = [this] { ShutDown(); };
        auto windowId = static_cast<std::int64_t>(surface->winId());
        Check(mpv_set_option(mpv, "wid", MPV_FORMAT_INT64, &windowId));
    }

    void Check(int status) const
    {
        if (status < 0)
            throw EMCIDeviceError(mpv_error_string(status));
    }

    // Loaded is not yet showable: the video output starts after the file is loaded and may fail
    // on its own, leaving a black screen with sound; that counts as a failed open here.
    void WaitUntilShowable(std::chrono::milliseconds timeout)
    {
        const auto deadline = Clock::now() + timeout;
        bool loaded = false;
        bool videoConfigured = false;
        AnsiString lastError;
        for (;;) {
            const double remaining = std::chrono::duration<double>(deadline - Clock::now()).count();
            if (remaining <= 0)
                throw EMCIDeviceError("the film did not open within " + std::to_string(timeout.count()) + " ms");
            const mpv_event* event = mpv_wait_event(mpv, remaining);
            switch (event->event_id) {
            case MPV_EVENT_LOG_MESSAGE:
                lastError = static_cast<const mpv_event_log_message*>(event->data)->text;
                break;
            case MPV_EVENT_FILE_LOADED:
                loaded = true;
                hasVideo = VideoSelected();
                if (!hasVideo && HasTrack("video"))
                    throw EMCIDeviceError(Explained("the video output could not be started", lastError));
                // A still picture (a PNG named like a film) would stand on the screen as if it were one.
                if (hasVideo && !HasTrack("audio") && HasTrack("image"))
                    throw EMCIDeviceError("the file is a still picture, not a film");
                break;
            case MPV_EVENT_PROPERTY_CHANGE: {
                const auto* change = static_cast<const mpv_event_property*>(event->data);
                if (std::string_view(change->name) == "vo-configured" && change->format == MPV_FORMAT_FLAG)
                    videoConfigured = *static_cast<const int*>(change->data) != 0;
                if (loaded && hasVideo && !VideoSelected())
                    throw EMCIDeviceError(Explained("the video could not be shown", lastError));
                break;
            }
            case MPV_EVENT_END_FILE: {
                const auto* end = static_cast<const mpv_event_end_file*>(event->data);
                if (end->reason == MPV_END_FILE_REASON_ERROR)
                    throw EMCIDeviceError(Explained(mpv_error_string(end->error), lastError));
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
                return;
        }
    }

    static AnsiString Explained(const AnsiString& what, AnsiString detail)
    {
        while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' '))
            detail.pop_back();
        return detail.empty() ? what : what + " (" + detail + ")";
    }

    bool VideoSelected() const
    {
        char* vid = mpv_get_property_string(mpv, "vid");
        const bool selected = vid != nullptr && std::string_view(vid) != "no";
        mpv_free(vid);
        return selected;
    }

    // Whether the file has a track of the kind: "audio", "video" (a real one: a cover picture in a
    // sound file does not count) or "image" (a video track that is a still picture).
    bool HasTrack(std::string_view kind) const
    {
        mpv_node tracks{};
        if (mpv_get_property(mpv, "track-list", MPV_FORMAT_NODE, &tracks) < 0)
            return false;
        bool found = false;
        if (tracks.format == MPV_FORMAT_NODE_ARRAY) {
            for (int i = 0; i < tracks.u.list->num && !found; ++i) {
                const mpv_node& track = tracks.u.list->values[i];
                if (track.format != MPV_FORMAT_NODE_MAP)
                    continue;
                std::string_view type;
                bool coverPicture = false;
                bool still = false;
                for (int k = 0; k < track.u.list->num; ++k) {
                    const std::string_view key = track.u.list->keys[k];
                    const mpv_node& value = track.u.list->values[k];
                    if (key == "type" && value.format == MPV_FORMAT_STRING)
                        type = value.u.string;
                    if (key == "albumart" && value.format == MPV_FORMAT_FLAG)
                        coverPicture = value.u.flag != 0;
                    if (key == "image" && value.format == MPV_FORMAT_FLAG)
                        still = value.u.flag != 0;
                }
                if (kind == "image")
                    found = type == "video" && !coverPicture && still;
                else if (kind == "video")
                    found = type == "video" && !coverPicture;
                else
                    found = type == kind;
            }
        }
        mpv_free_node_contents(&tracks);
        return found;
    }

    // Runs on the core's thread: only posts.
    static void Wakeup(void* context)
    {
        auto* device = static_cast<Device*>(context);
        QMetaObject::invokeMethod(device, [device] { device->Drain(); }, Qt::QueuedConnection);
    }

    void Drain()
    {
        bool playbackChanged = false;
        for (;;) {
            if (mpv == nullptr)
                return;
            const mpv_event* event = mpv_wait_event(mpv, 0);
            if (event->event_id == MPV_EVENT_NONE)
                break;
            playbackChanged = playbackChanged || event->event_id == MPV_EVENT_PROPERTY_CHANGE;
        }
        if (playbackChanged)
            screenSaver.Hold(!Flag("pause", true) && !Flag("eof-reached", false));
    }
};

TMediaPlayer::TMediaPlayer(TForm* owner, const TMediaPlayerLayout& layout)
    : TComponent(owner, layout.Name), displayName(layout.Display), autoRewind(layout.AutoRewind)
{
}

TMediaPlayer::~TMediaPlayer() { Close(); }

void TMediaPlayer::OpenDevice()
{
    auto opening = std::make_unique<Device>();
    opening->Load(FileName, Outputs, DisplayPanel(), OpenTimeout);
    device = std::move(opening);
}

void TMediaPlayer::Play()
{
    if (!device)
        throw EMCIDeviceError("no device is open");
    if (autoRewind && device->Flag("eof-reached", false)) {
        const char* rewind[] = {"seek", "0", "absolute", nullptr};
        mpv_command(device->mpv, rewind);
        // The seek lands on the core's thread; until it has, the film still reads as ended.
        const auto deadline = Clock::now() + std::chrono::seconds(1);
        while (device->Flag("eof-reached", false) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    device->PlayWhenShown();
}

void TMediaPlayer::Stop()
{
    if (!device)
        throw EMCIDeviceError("no device is open");
    device->CancelPendingStart();
    if (const int status = device->SetPaused(true); status < 0)
        throw EMCIDeviceError(mpv_error_string(status));
}

void TMediaPlayer::Close() { device.reset(); }

TMPModes TMediaPlayer::Mode() const
{
    if (!device || device->mpv == nullptr)
        return mpNotReady;
    // At the end the core keeps the last picture and pauses by itself.
    // A film waiting for its window to reach the screen counts as playing already.
    const bool started = device->StartIsPending() || !device->Flag("pause", true);
    const bool running = started && !device->Flag("eof-reached", false);
    return running ? mpPlaying : mpStopped;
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
