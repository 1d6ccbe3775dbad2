#pragma once

// Inside the Qt side only: the media core (libmpv) as one owned device, and what is read from it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include <mpv/client.h>

#include "platform/MediaPlayer.h"
#include "platform/qt/TrackList.h"

class QObject;

// A node the core filled in, freed with it.
class MpvNode {
public:
    MpvNode() = default;
    ~MpvNode();
    MpvNode(const MpvNode&) = delete;
    MpvNode& operator=(const MpvNode&) = delete;

    // For the core to fill in; whatever it held before is freed first.
    mpv_node* Out();
    // MPV_FORMAT_NONE until filled.
    const mpv_node& Get() const { return node; }

private:
    mpv_node node{};
};

// One core, set up as a plain device: no configuration, scripts, controls, key bindings or
// downloads of its own. Every failed call raises EMCIDeviceError with the core's own text.
//
// Threads: the core runs its own. Until PostEventsTo, events are read by whoever waits for them
// (the open); afterwards the core's thread only posts, and the receiver's thread reads them.
class MpvCore {
public:
    // Created and configured, not yet started. With the screen as output the sound output is
    // chosen here and the video output by the surface that shows the picture.
    explicit MpvCore(TMediaOutputs outputs);
    // Shuts down within a bound (see ShutDown).
    ~MpvCore();
    MpvCore(const MpvCore&) = delete;
    MpvCore& operator=(const MpvCore&) = delete;

    // Before Start: the core's own video output for this machine's window system, drawing into
    // the native window given (or a window of its own); or the render API's output, which draws
    // only where a render context asks it to.
    void UseScreenVideoOutput();
    void DrawInto(std::int64_t windowId);
    void UseRenderApi();
    // For the render API's context, which lives beside the core's handle.
    mpv_handle* Handle() const { return mpv; }
    // Runs before the core is destroyed, on the thread that destroys it: a render context must
    // go before its core.
    void BeforeDestroy(std::function<void()> hook) { beforeDestroy = std::move(hook); }
    // Starts the core and watches the properties the device follows.
    void Start();
    // Every MPV_EVENT_HOOK must come here: the core waits until it is answered. Before the file's
    // decoders are made, their threads are sized to its picture (DecoderThreadsFor), and
    // tracksKnown is told the file's tracks.
    void AnswerHook(const mpv_event& event);
    void WhenTracksKnown(std::function<void(const std::vector<MediaTrack>&)> hook) { tracksKnown = std::move(hook); }
    // Opens the file paused; the events that follow tell how it went.
    void Load(const AnsiString& fileName);
    // Keeps the core's warning and error lines as log messages (the decoder's refusal of a packet
    // is a warning), or stops keeping them.
    void KeepLogLines(bool keep);
    // The next event, or MPV_EVENT_NONE after the timeout.
    const mpv_event& WaitEvent(std::chrono::duration<double> timeout);
    // From now on events are read on receiver's thread: the core posts drain there.
    void PostEventsTo(QObject* receiver, std::function<void()> drain);

    bool Flag(const char* property, bool fallback) const;
    // The property as text, or the fallback where the core has none.
    AnsiString Text(const char* property, const AnsiString& fallback) const;
    bool VideoSelected() const;
    std::vector<MediaTrack> Tracks() const;
    // The decoder waits for data its source has not delivered yet (a stalled share, a slow pipe).
    bool SourceBehind() const;
    // The core's status: below zero when it refused.
    int SetPaused(bool paused);
    // Plays from the first picture the way the core starts after a seek: the sound waits until
    // the video output has shown the picture. The core's status for the start, as SetPaused's.
    int PlayFromFirstPicture();
    // Back to the first picture; returns once the core reports the seek as landed, or after the
    // bound. Events that arrive meanwhile are read and dropped: the caller reads the state anew.
    void SeekToStart(std::chrono::milliseconds bound);

    static void Check(int status);
    // The text of a status the core returned.
    static AnsiString ErrorText(int status);

private:
    static void Wakeup(void* context);
    // Stops the core and waits for its threads; afterwards it calls back no more. Not forever: a
    // video output stuck in its window system would keep the program and its black window up
    // with nothing left to close them. By then the close query has brought the pointer back.
    void ShutDown();

    mpv_handle* mpv = nullptr;
    QObject* eventReceiver = nullptr;
    std::function<void()> drainEvents;
    std::function<void()> beforeDestroy;
    std::function<void(const std::vector<MediaTrack>&)> tracksKnown;
};
