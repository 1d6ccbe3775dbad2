/*
 * Owns one libmpv handle from creation to destruction and turns the client API's calls into status
 * checks, typed reads and one-off commands. The constructor configures the core; the video output
 * and window must be chosen next, before Start initializes it, watches properties and registers
 * the preload hook. Load then queues a file, and whoever calls WaitEvent must pass hook events to
 * AnswerHook or the load stalls. After PostEventsTo, the core's thread queues the drain function
 * on the receiver's thread instead. ShutDown empties the handle first, then tears the core down
 * within a time bound.
 */
#include "platform/qt/MpvCore.h"

#include <cstdlib>
#include <utility>

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include "platform/Diagnostics.h"
#include "platform/qt/Bounded.h"
#include "platform/qt/CoreSetup.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds ShutDownBound{2000};

// Called once the file's tracks are known and before its decoders are made.
constexpr const char* FilePreloaded = "on_preloaded";

// The properties whose changes the device follows: whether the picture can be shown, and
// whether the film plays.
constexpr std::pair<const char*, mpv_format> WatchedProperties[] = {
    {"vo-configured", MPV_FORMAT_FLAG},
    {"vid", MPV_FORMAT_STRING},
    {"pause", MPV_FORMAT_FLAG},
    {"eof-reached", MPV_FORMAT_FLAG},
};

// A name that does not start at the root is made relative explicitly, so the core reads every
// name as a local file: never as a URL, a protocol ("av://", "lavfi://") or "-" for standard input.
AnsiString LocalFileArgument(const AnsiString& fileName)
{
    if (!fileName.empty() && fileName.front() == '/')
        return fileName;
    return "./" + fileName;
}

} // namespace

MpvNode::~MpvNode() { mpv_free_node_contents(&node); }

mpv_node* MpvNode::Out()
{
    mpv_free_node_contents(&node);
    // Cleared so that a failed read leaves MPV_FORMAT_NONE, and the destructor does not free the
    // old contents a second time.
    node = mpv_node{};
    return &node;
}

MpvCore::MpvCore(TMediaOutputs outputs) : mpv(mpv_create())
{
    QuietSoundLibraries();
    if (mpv == nullptr)
        throw EMCIDeviceError("the media core could not be created");
    SetUpAsDevice(mpv, outputs);
}

MpvCore::~MpvCore() { ShutDown(); }

void MpvCore::UseScreenVideoOutput() { Check(mpv_set_option_string(mpv, "vo", ScreenVideoOutputs())); }

void MpvCore::UseRenderApi() { Check(mpv_set_option_string(mpv, "vo", "libmpv")); }

void MpvCore::DrawInto(std::int64_t windowId) { Check(mpv_set_option(mpv, "wid", MPV_FORMAT_INT64, &windowId)); }

void MpvCore::Start()
{
    Check(mpv_initialize(mpv));
    // Registered with user data 0, so the readers of change events tell the properties apart by
    // name.
    for (const auto& [name, format] : WatchedProperties)
        Check(mpv_observe_property(mpv, 0, name, format));
    Check(mpv_hook_add(mpv, 0, FilePreloaded, 0));
}

void MpvCore::AnswerHook(const mpv_event& event)
{
    // The hook data belongs to the event and lasts only until the next mpv_wait_event, so nothing
    // before the answer may wait for events.
    const auto* hook = static_cast<const mpv_event_hook*>(event.data);
    if (std::string_view(hook->name) == FilePreloaded) {
        const std::vector<MediaTrack> tracks = Tracks();
        const int threads = DecoderThreadsFor(tracks, QThread::idealThreadCount());
        // A refusal is only reported: the film still opens, with the core's own thread count.
        const int status = mpv_set_property_string(mpv, "vd-lavc-threads", std::to_string(threads).c_str());
        ReportDetail(TDiagnosticArea::Media, status < 0 ? "video decoder threads left to the core: " + ErrorText(status)
                                                        : "video decoder threads: " + std::to_string(threads));
        if (tracksKnown)
            tracksKnown(tracks);
    }
    // Until answered the core waits.
    mpv_hook_continue(mpv, hook->id);
}

void MpvCore::Load(const AnsiString& fileName)
{
    // Held in a local because the command array keeps only a pointer into it.
    const AnsiString argument = LocalFileArgument(fileName);
    const char* command[] = {"loadfile", argument.c_str(), nullptr};
    Check(mpv_command(mpv, command));
}

void MpvCore::KeepLogLines(bool keep) { mpv_request_log_messages(mpv, keep ? "warn" : "no"); }

const mpv_event& MpvCore::WaitEvent(std::chrono::duration<double> timeout)
{
    // libmpv takes a negative timeout as waiting forever. A deadline that has just passed can give
    // -0.002 s, which becomes 0 and only polls. The event returned is overwritten by the next
    // call.
    return *mpv_wait_event(mpv, std::max(timeout.count(), 0.0));
}

void MpvCore::PostEventsTo(QObject* receiver, std::function<void()> drain)
{
    // The receiver and the drain are stored before the callback is set, since the core's thread
    // may use them at once.
    eventReceiver = receiver;
    drainEvents = std::move(drain);
    mpv_set_wakeup_callback(mpv, &MpvCore::Wakeup, this);
}

// Runs on the core's thread: only posts. The receiver outlives the core, whose shutdown removes
// this callback before the core goes.
void MpvCore::Wakeup(void* context)
{
    auto* core = static_cast<MpvCore*>(context);
    QMetaObject::invokeMethod(core->eventReceiver, core->drainEvents, Qt::QueuedConnection);
}

bool MpvCore::Flag(const char* property, bool fallback) const
{
    // The fallback is put in first and the status ignored: a failed read leaves it standing.
    int value = fallback ? 1 : 0;
    mpv_get_property(mpv, property, MPV_FORMAT_FLAG, &value);
    return value != 0;
}

AnsiString MpvCore::Text(const char* property, const AnsiString& fallback) const
{
    char* value = mpv_get_property_string(mpv, property);
    const AnsiString text = value != nullptr ? AnsiString(value) : fallback;
    mpv_free(value);
    return text;
}

bool MpvCore::VideoSelected() const
{
    // A track number such as "1" counts as selected; "no" or an unreadable property does not.
    char* vid = mpv_get_property_string(mpv, "vid");
    const bool selected = vid != nullptr && std::string_view(vid) != "no";
    mpv_free(vid);
    return selected;
}

std::vector<MediaTrack> MpvCore::Tracks() const
{
    MpvNode list;
    // A failed read also gives an empty list, so callers cannot tell it from a file without
    // tracks.
    if (mpv_get_property(mpv, "track-list", MPV_FORMAT_NODE, list.Out()) < 0)
        return {};
    return ParseTrackList(list.Get());
}

bool MpvCore::SourceBehind() const
{
    MpvNode state;
    // The format is tested before the union is read: only a map has a valid list with keys.
    if (mpv_get_property(mpv, "demuxer-cache-state", MPV_FORMAT_NODE, state.Out()) < 0 ||
        state.Get().format != MPV_FORMAT_NODE_MAP)
        return false;
    const mpv_node_list& fields = *state.Get().u.list;
    for (int i = 0; i < fields.num; ++i) {
        if (std::string_view(fields.keys[i]) == "underrun" && fields.values[i].format == MPV_FORMAT_FLAG)
            return fields.values[i].u.flag != 0;
    }
    return false;
}

int MpvCore::SetPaused(bool paused)
{
    int flag = paused ? 1 : 0;
    return mpv_set_property(mpv, "pause", MPV_FORMAT_FLAG, &flag);
}

int MpvCore::PlayFromFirstPicture()
{
    // A film the core cannot seek in starts where it stands, which is its first picture.
    const char* rewind[] = {"seek", "0", "absolute", nullptr};
    mpv_command(mpv, rewind);
    return SetPaused(false);
}

void MpvCore::SeekToStart(std::chrono::milliseconds bound)
{
    // A restart still queued from the film's first start would pass for the rewind's.
    while (WaitEvent(std::chrono::seconds(0)).event_id != MPV_EVENT_NONE) {
    }
    const char* rewind[] = {"seek", "0", "absolute", nullptr};
    Check(mpv_command(mpv, rewind));
    const auto deadline = Clock::now() + bound;
    while (Clock::now() < deadline) {
        // Each wait gets only the time left, so unrelated events cannot stretch the bound: 300 ms
        // into a bound of 1000, the next wait is at most 700. Running out is reported, not thrown.
        const mpv_event_id event = WaitEvent(deadline - Clock::now()).event_id;
        if (event == MPV_EVENT_PLAYBACK_RESTART || event == MPV_EVENT_SHUTDOWN)
            return;
    }
    ReportDiagnostic(TDiagnosticArea::Media, "the rewind had not landed after " + std::to_string(bound.count()) + " ms");
}

void MpvCore::Check(int status)
{
    if (status < 0)
        throw EMCIDeviceError(ErrorText(status));
}

AnsiString MpvCore::ErrorText(int status) { return mpv_error_string(status); }

void MpvCore::ShutDown()
{
    if (mpv == nullptr)
        return;
    // The callback holds a pointer to this object, so it goes before the handle is given up.
    mpv_set_wakeup_callback(mpv, nullptr, nullptr);
    mpv_handle* core = std::exchange(mpv, nullptr);
    // Moved out of the member because the hook may call BeforeDestroy(nullptr) while it runs, as
    // RenderedSurface::Detach does; that would otherwise destroy the function being executed. With
    // the handle already null, the hook cannot reach the core through this object.
    auto hook = std::exchange(beforeDestroy, nullptr);
    if (!FinishWithin([core, hook] {
            if (hook)
                hook();
            mpv_terminate_destroy(core);
        }, ShutDownBound)) {
        ReportDiagnostic(TDiagnosticArea::Media, "the media core did not stop within " +
                                                     std::to_string(ShutDownBound.count()) + " ms; ending without it");
        // Ends the process without running static destructors or exit handlers, which could wait
        // on the stuck core.
        std::_Exit(0);
    }
}
