/*
 * Plays a film through Media Foundation's Media Engine and shows its picture in a window the
 * caller hands in. Opening starts the library, makes the engine on the graphics device held by the
 * picture, sets the source and then handles messages until the metadata or an error arrives. The
 * engine reports from threads of its own into atomic flags, and an empty message posted to the
 * opening thread makes it look at them again. The device must therefore be made on the thread that
 * is to handle those messages. When opening fails, what was already made is undone before the
 * error goes on to the caller.
 */
#include "platform/win32/MediaDevice.h"

#include <atomic>

#include "platform/Diagnostics.h"
#include "platform/win32/ComPointer.h"
#include "platform/win32/DeviceThread.h"
#include "platform/win32/Foundation.h"
#include "platform/win32/FramePump.h"
#include "platform/win32/Picture.h"

#include <mmdeviceapi.h>

using namespace MediaEngineApi;

namespace {

// Turns a failed result into the device's exception, worded as the step, a colon and the system's
// text. Success codes other than S_OK pass as well, since only FAILED is asked.
void Check(HRESULT result, const char* doing)
{
    if (FAILED(result))
        throw EMCIDeviceError(AnsiString(doing) + ": " + FoundationErrorText(result));
}

const char* ErrorName(USHORT code)
{
    switch (code) {
    case Aborted:
        return "aborted";
    case Network:
        return "the file could not be read";
    case Decode:
        return "the film could not be decoded";
    case SourceNotSupported:
        return "the film's kind is not supported";
    case Encrypted:
        return "the film is encrypted";
    default:
        return "an error of no known kind";
    }
}

// Whether the system has a sound output the engine can play to; where that cannot be told, the
// engine is left to find out.
bool SoundOutputPresent()
{
    ComPointer<IMMDeviceEnumerator> devices;
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                                __uuidof(IMMDeviceEnumerator), devices.OutVoid())))
        return true;
    ComPointer<IMMDevice> output;
    // Only this answer counts as no output: a failure to make the enumerator above returns true
    // instead, so a film is not refused on a mere doubt.
    return SUCCEEDED(devices->GetDefaultAudioEndpoint(eRender, eConsole, output.Out()));
}

// What the engine reports, from threads of its own: kept for the device, whose thread is woken
// to look.
class Notices final : public IMFMediaEngineNotify {
public:
    explicit Notices(DWORD deviceThread) : deviceThread(deviceThread) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override
    {
        if (id == __uuidof(IUnknown) || id == NotifyInterface) {
            *object = static_cast<IMFMediaEngineNotify*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because the object may be gone by the return, and its
        // member could no longer be read.
        const ULONG left = --references;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE EventNotify(DWORD event, DWORD_PTR param1, DWORD param2) override
    {
        switch (event) {
        case EventLoadedMetadata:
            metadata = true;
            break;
        case EventEnded:
            ended = true;
            break;
        case EventError:
            // The code and the result are stored before the flag, so a thread that sees failed set
            // also finds the reason for it.
            errorCode = static_cast<USHORT>(param1);
            errorResult = static_cast<HRESULT>(param2);
            failed = true;
            // Before the metadata, Open is still waiting and raises the error itself. Afterwards
            // nobody waits for it, so it is reported here.
            if (metadata)
                ReportDiagnostic(TDiagnosticArea::Media, "the film stopped: " + Reason());
            break;
        default:
            return S_OK;
        }
        // The message carries nothing. It ends the wait in HandleMessagesUntil, which then asks
        // its condition again; without it a flag set from another thread would go unseen until
        // some other message came or the bound passed.
        PostThreadMessageW(deviceThread, WM_NULL, 0, 0);
        return S_OK;
    }

    AnsiString Reason() const
    {
        return AnsiString(ErrorName(errorCode)) + " (error " + std::to_string(errorCode) + ", " +
               FoundationErrorText(errorResult) + ")";
    }

    std::atomic<bool> metadata{false};
    std::atomic<bool> ended{false};
    std::atomic<bool> failed{false};
    std::atomic<USHORT> errorCode{NoError};
    std::atomic<HRESULT> errorResult{S_OK};

private:
    // Private, so that the object can go only through Release: the engine may still hold a
    // reference when the device gives up its own.
    ~Notices() = default;
    const DWORD deviceThread;
    // Starts at one, the reference of whoever made the object; Close gives it back.
    std::atomic<ULONG> references{1};
};

class EngineDevice final : public MediaDevice {
public:
    EngineDevice(const std::wstring& path, HWND video, DWORD boundMs) : window(video)
    {
        const Foundation& foundation = LoadFoundation();
        if (!foundation.Complete())
            throw EMCIDeviceError("Media Foundation is not installed");
        Check(foundation.startup(FoundationVersion, FullStartup), "start");
        // Set only once the startup has succeeded, so that Close calls the library's shutdown only
        // to match it.
        started = true;
        try {
            Open(foundation, path, boundMs);
        } catch (...) {
            // The destructor does not run for an object whose constructor throws, so the
            // half-opened device is closed here.
            Close();
            throw;
        }
    }

    ~EngineDevice() override { Close(); }

    bool HasVideo() const override { return hasVideo; }

    void Play(bool rewindAtEnd) override
    {
        if (notices->ended && rewindAtEnd)
            Check(engine->SetCurrentTime(0.0), "rewind");
        // Cleared before the engine starts: done afterwards, it could wipe out the end of a very
        // short film.
        notices->ended = false;
        Check(engine->Play(), "play");
        playing = true;
    }

    // The engine has no stop of its own: paused, the picture stays.
    void Stop() override
    {
        if (!playing)
            return;
        // Cleared before the call, so Mode says stopped even when the pause fails.
        playing = false;
        Check(engine->Pause(), "stop");
    }

    // The playing flag stays set when the film ends by itself or breaks off, so both notices are
    // asked too. A failure is never cleared, and the mode stays stopped after it.
    TMPModes Mode() override { return playing && !notices->ended && !notices->failed ? mpPlaying : mpStopped; }

    // The swap chain is stretched over the whole of its window, so the window is the rectangle.
    void SetDestination(const TRect& rect) override
    {
        // Right and Bottom of the rectangle hold its width and height here, which is what
        // MoveWindow takes.
        MoveWindow(window, rect.Left, rect.Top, rect.Right, rect.Bottom, TRUE);
        Repaint();
    }

    std::optional<TRect> Destination() override
    {
        RECT bounds;
        if (!GetWindowRect(window, &bounds))
            return std::nullopt;
        // The rectangle is mapped as two points, from the screen to the parent's client area. With
        // that area's corner at 100,50 on the screen, a window from 110,70 to 430,310 becomes
        // 10,20 to 330,260, returned as 10, 20, 320, 240.
        MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&bounds), 2);
        return TRect{bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top};
    }

    void Repaint() override
    {
        // A film without a picture has no pump, and there is nothing to draw again.
        if (pump)
            pump->Repaint();
    }

private:
    void Open(const Foundation& foundation, const std::wstring& path, DWORD boundMs)
    {
        notices = new Notices(GetCurrentThreadId());
        engine = CreateEngine(foundation);
        // A plain path: the engine takes it as a file, and a file: URL it does not open at all.
        const ULONGLONG loadedFrom = GetTickCount64();
        BSTR source = SysAllocString(path.c_str());
        const HRESULT set = engine->SetSource(source);
        // Freed before the result is checked, as the check may throw.
        SysFreeString(source);
        Check(set, "open");
        if (!DeviceThread::HandleMessagesUntil([this] { return notices->metadata || notices->failed; }, boundMs))
            throw EMCIDeviceError("the film did not open within " + std::to_string(boundMs) + " ms");
        if (notices->failed)
            throw EMCIDeviceError("open: " + notices->Reason());
        ReportDetail(TDiagnosticArea::Media,
                     "the film's metadata took " + std::to_string(GetTickCount64() - loadedFrom) + " ms");
        // Without a sound output the engine waits for one before the first picture (Wine's does);
        // the system's other devices play such a film without its sound.
        if (engine->HasAudio() && !SoundOutputPresent())
            throw EMCIDeviceError("the film has sound and the system has no sound output");
        hasVideo = engine->HasVideo();
        DWORD width = 0;
        DWORD height = 0;
        // A film whose size is unknown or zero counts as one without a picture and is played for
        // its sound alone.
        if (hasVideo && SUCCEEDED(engine->GetNativeVideoSize(&width, &height)) && width > 0 && height > 0) {
            picture->Attach(window, width, height);
            pump = std::make_unique<FramePump>(engine.Get(), picture, window);
        } else {
            hasVideo = false;
        }
    }

    ComPointer<IMFMediaEngine> CreateEngine(const Foundation& foundation)
    {
        ComPointer<IMFAttributes> attributes;
        Check(foundation.createAttributes(attributes.Out(), 3), "make the engine's attributes");
        ComPointer<IClassFactory> classObject;
        ComPointer<IMFMediaEngineClassFactory> factory;
        Check(foundation.engineClassObject(ClassFactoryClass, __uuidof(IClassFactory), classObject.OutVoid()),
              "find the Media Engine");
        Check(classObject->CreateInstance(nullptr, ClassFactoryInterface, factory.OutVoid()), "find the Media Engine");
        const ULONGLONG waitedFrom = GetTickCount64();
        picture = Picture::Take();
        ReportDetail(TDiagnosticArea::Media, "the graphics device was waited for " +
                                                 std::to_string(GetTickCount64() - waitedFrom) + " ms");
        UINT resetToken = 0;
        Check(foundation.createDxgiManager(&resetToken, manager.Out()), "make the device manager");
        // The manager accepts a device only with the token it gave out when it was made.
        Check(manager->ResetDevice(picture->Device(), resetToken), "give the device to the engine");
        attributes->SetUnknown(CallbackAttribute, notices);
        attributes->SetUnknown(DxgiManagerAttribute, manager.Get());
        attributes->SetUINT32(VideoOutputFormatAttribute, DXGI_FORMAT_B8G8R8A8_UNORM);
        ComPointer<IMFMediaEngine> made;
        Check(factory->CreateInstance(0, attributes.Get(), made.Out()), "make the Media Engine");
        return made;
    }

    // Copes with a device opened only in part, and a second call finds nothing left to do.
    void Close()
    {
        // The pump first: it asks the engine for frames until it has gone.
        pump.reset();
        // The engine is shut down while the notices, the manager and the picture it was given are
        // still held here.
        if (engine)
            engine->Shutdown();
        engine.Reset();
        manager.Reset();
        picture.reset();
        if (notices != nullptr)
            notices->Release();
        notices = nullptr;
        // Last, once the objects made through the library have been let go here.
        if (started)
            LoadFoundation().shutdown();
        started = false;
    }

    HWND window;
    bool started = false;
    bool hasVideo = false;
    bool playing = false;
    // One counted reference, held by hand and released in Close.
    Notices* notices = nullptr;
    std::shared_ptr<Picture> picture;
    ComPointer<IMFDXGIDeviceManager> manager;
    ComPointer<IMFMediaEngine> engine;
    std::unique_ptr<FramePump> pump;
};

} // namespace

std::unique_ptr<MediaDevice> OpenWithMediaFoundation(const std::wstring& path, HWND video, DWORD boundMs)
{
    return std::make_unique<EngineDevice>(path, video, boundMs);
}
