#include "platform/win32/MediaDevice.h"

#include "platform/win32/DeviceThread.h"
#include "platform/win32/Foundation.h"

#include <utility>

#include <mferror.h>

namespace {

// Within the player's own bound for Esc's stop: a player that does not say it stopped counts as
// stopped, and is not given up for lost.
constexpr DWORD StopBoundMs = 250;

EMCIDeviceError NotOpenedWithin(DWORD boundMs)
{
    return EMCIDeviceError("the film did not open within " + std::to_string(boundMs) + " ms");
}

void Check(HRESULT result, const char* doing)
{
    if (FAILED(result))
        throw EMCIDeviceError(AnsiString(doing) + ": " + FoundationErrorText(result));
}

template <class Interface>
void Release(Interface*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

// What the player reports, kept for the device; the player calls it on the device's thread.
class Notices final : public IMFPMediaPlayerCallback {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override
    {
        if (id == __uuidof(IUnknown) || id == __uuidof(IMFPMediaPlayerCallback)) {
            *object = static_cast<IMFPMediaPlayerCallback*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --references;
        if (left == 0)
            delete this;
        return left;
    }

    void STDMETHODCALLTYPE OnMediaPlayerEvent(MFP_EVENT_HEADER* event) override
    {
        switch (event->eEventType) {
        case MFP_EVENT_TYPE_MEDIAITEM_CREATED: {
            const auto* created = reinterpret_cast<MFP_MEDIAITEM_CREATED_EVENT*>(event);
            itemResult = event->hrEvent;
            if (SUCCEEDED(event->hrEvent) && created->pMediaItem != nullptr) {
                item = created->pMediaItem;
                item->AddRef();
            }
            itemCreated = true;
            break;
        }
        case MFP_EVENT_TYPE_MEDIAITEM_SET:
            setResult = event->hrEvent;
            itemSet = true;
            break;
        case MFP_EVENT_TYPE_PLAY:
            playing = SUCCEEDED(event->hrEvent);
            // Given again once the picture runs: the renderer may take its default on starting.
            if (playing && event->pMediaPlayer != nullptr)
                event->pMediaPlayer->SetAspectRatioMode(StretchedToTheWindow);
            break;
        case MFP_EVENT_TYPE_STOP:
            playing = false;
            stopped = true;
            break;
        case MFP_EVENT_TYPE_PLAYBACK_ENDED:
        case MFP_EVENT_TYPE_ERROR:
            playing = false;
            ended = true;
            break;
        default:
            break;
        }
    }

    // Taken by the device, which releases it.
    IMFPMediaItem* item = nullptr;
    bool itemCreated = false;
    HRESULT itemResult = S_OK;
    bool itemSet = false;
    HRESULT setResult = S_OK;
    bool playing = false;
    bool stopped = false;
    bool ended = false;

private:
    ~Notices() = default;
    ULONG references = 1;
};

class FoundationDevice final : public MediaDevice {
public:
    FoundationDevice(const std::wstring& path, HWND video, DWORD boundMs) : window(video)
    {
        const Foundation& foundation = LoadFoundation();
        if (foundation.createPlayer == nullptr || foundation.startup == nullptr || foundation.shutdown == nullptr)
            throw EMCIDeviceError("Media Foundation is not installed");
        Check(foundation.startup(FoundationVersion, FullStartup), "start");
        started = true;
        try {
            Open(foundation, path, boundMs);
        } catch (...) {
            Close();
            throw;
        }
    }

    ~FoundationDevice() override { Close(); }

    bool HasVideo() const override { return hasVideo; }

    void Play(bool rewindAtEnd) override
    {
        if (notices->ended && rewindAtEnd) {
            PROPVARIANT start{};
            start.vt = VT_I8;
            start.hVal.QuadPart = 0;
            // The position in 100-ns units (MFP_POSITIONTYPE_100NS, the null GUID).
            Check(player->SetPosition(GUID{}, &start), "rewind");
        }
        notices->ended = false;
        notices->stopped = false;
        Check(player->Play(), "play");
        // Playing from now on, also before the player says that it started.
        notices->playing = true;
    }

    void Stop() override
    {
        if (!notices->playing)
            return;
        notices->stopped = false;
        Check(player->Stop(), "stop");
        if (!DeviceThread::HandleMessagesUntil([this] { return notices->stopped || notices->ended; }, StopBoundMs))
            throw EMCIDeviceError("stop: the player did not stop within " + std::to_string(StopBoundMs) + " ms");
        notices->playing = false;
    }

    TMPModes Mode() override { return notices->playing ? mpPlaying : mpStopped; }

    // The player draws over the whole of its window, so the window is the rectangle.
    void SetDestination(const TRect& rect) override
    {
        MoveWindow(window, rect.Left, rect.Top, rect.Right, rect.Bottom, TRUE);
        Repaint();
    }

    std::optional<TRect> Destination() override
    {
        RECT bounds;
        if (!GetWindowRect(window, &bounds))
            return std::nullopt;
        MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&bounds), 2);
        return TRect{bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top};
    }

    void Repaint() override
    {
        if (player != nullptr && hasVideo)
            player->UpdateVideo();
    }

private:
    void Open(const Foundation& foundation, const std::wstring& path, DWORD boundMs)
    {
        const ULONGLONG deadline = GetTickCount64() + boundMs;
        const auto left = [deadline] {
            const ULONGLONG now = GetTickCount64();
            return now >= deadline ? DWORD{0} : static_cast<DWORD>(deadline - now);
        };
        notices = new Notices;
        Check(foundation.createPlayer(nullptr, FALSE, MFP_OPTION_NONE, notices, window, &player), "create the player");
        // The player reports the film's sources as they are found; a name is only ever a file.
        Check(player->CreateMediaItemFromURL(path.c_str(), FALSE, 0, nullptr), "open");
        if (!DeviceThread::HandleMessagesUntil([this] { return notices->itemCreated; }, left()))
            throw NotOpenedWithin(boundMs);
        Check(notices->itemResult, "open");
        if (notices->item == nullptr)
            throw EMCIDeviceError("open: no media item");
        ShowTheFirstVideoStreamOnly(notices->item);
        SetItem(left(), boundMs);
        // A machine without a sound device: the picture plays without sound.
        if (notices->setResult == MF_E_NO_AUDIO_PLAYBACK_DEVICE)
            LeaveTheSoundOut(left, boundMs);
        Check(notices->setResult, "prepare the film");
        hasVideo = ShowsVideo();
        if (hasVideo) {
            Check(player->SetAspectRatioMode(StretchedToTheWindow), "stretch the picture");
            player->SetBorderColor(RGB(0, 0, 0));
        }
    }

    // Where the player names the streams' types (as Windows' does) the sound streams are left out;
    // where it names none, each stream in turn, until the film is set with its picture.
    template <class TimeLeft>
    void LeaveTheSoundOut(TimeLeft left, DWORD wholeBoundMs)
    {
        IMFPMediaItem* item = notices->item;
        if (SelectStreams(item, AudioMajorType, [](DWORD) { return false; }) > 0) {
            SetItem(left(), wholeBoundMs);
            return;
        }
        DWORD streams = 0;
        if (FAILED(item->GetNumberOfStreams(&streams)))
            return;
        const HRESULT withSound = notices->setResult;
        for (DWORD stream = 0; stream < streams; ++stream) {
            BOOL selected = FALSE;
            if (FAILED(item->GetStreamSelection(stream, &selected)) || !selected ||
                FAILED(item->SetStreamSelection(stream, FALSE)))
                continue;
            SetItem(left(), wholeBoundMs);
            if (SUCCEEDED(notices->setResult) && ShowsVideo())
                return;
            item->SetStreamSelection(stream, TRUE);
        }
        notices->setResult = withSound;
    }

    bool ShowsVideo() const
    {
        BOOL video = FALSE;
        BOOL selected = FALSE;
        return SUCCEEDED(notices->item->HasVideo(&video, &selected)) && video && selected;
    }

    void SetItem(DWORD boundMs, DWORD wholeBoundMs)
    {
        notices->itemSet = false;
        Check(player->SetMediaItem(notices->item), "prepare the film");
        if (!DeviceThread::HandleMessagesUntil([this] { return notices->itemSet; }, boundMs))
            throw NotOpenedWithin(wholeBoundMs);
    }

    // A film with more than one video stream (a damaged MPEG stream may seem to have several)
    // shows its first only: every further one would get a renderer and a window of its own.
    static void ShowTheFirstVideoStreamOnly(IMFPMediaItem* item)
    {
        bool first = true;
        SelectStreams(item, VideoMajorType, [&first](DWORD) { return std::exchange(first, false); });
    }

    // Leaves out the streams of the type that are not chosen; returns how many of that type it
    // found.
    template <class Choice>
    static DWORD SelectStreams(IMFPMediaItem* item, const GUID& majorType, Choice choose)
    {
        DWORD streams = 0;
        DWORD found = 0;
        if (FAILED(item->GetNumberOfStreams(&streams)))
            return 0;
        for (DWORD stream = 0; stream < streams; ++stream) {
            PROPVARIANT type{};
            if (SUCCEEDED(item->GetStreamAttribute(stream, MajorTypeAttribute, &type)) && type.vt == VT_CLSID &&
                type.puuid != nullptr && *type.puuid == majorType) {
                ++found;
                BOOL selected = FALSE;
                const bool chosen = choose(stream);
                if (SUCCEEDED(item->GetStreamSelection(stream, &selected)) && selected && !chosen)
                    item->SetStreamSelection(stream, FALSE);
            }
            PropVariantClear(&type);
        }
        return found;
    }

    void Close()
    {
        if (player != nullptr)
            player->Shutdown();
        if (notices != nullptr)
            Release(notices->item);
        Release(player);
        Release(notices);
        if (started)
            LoadFoundation().shutdown();
        started = false;
    }

    HWND window;
    bool started = false;
    bool hasVideo = false;
    Notices* notices = nullptr;
    IMFPMediaPlayer* player = nullptr;
};

} // namespace

std::unique_ptr<MediaDevice> OpenWithMediaFoundation(const std::wstring& path, HWND video, DWORD boundMs)
{
    return std::make_unique<FoundationDevice>(path, video, boundMs);
}
