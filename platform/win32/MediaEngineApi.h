/*
 * Declares by hand the identifiers, numbers and abstract COM interfaces needed to drive the Media
 * Engine, with no code behind them. The class factory takes an attribute store, holding the
 * callback among others, and makes an engine from it. The engine is then given a source and
 * played, and reports back through EventNotify; frames are polled with OnVideoStreamTick and
 * copied with TransferVideoFrame. Calls go by a method's position, so inserting, removing or
 * reordering one silently redirects every later call.
 */
#pragma once

#include "platform/win32/Native.h"

#include <mfobjects.h>
#include <oleauto.h>

// winbase.h's old macro of that name would rename the engine's method.
#undef GetCurrentTime

// Media Foundation's Media Engine, as Microsoft documents its interfaces (mfmediaengine.h of the
// Windows SDK): Debian 12's mingw-w64 has no header for it. Only what the program calls is typed;
// the rest of each interface keeps its place in the table of methods.
namespace MediaEngineApi {

// The class to create, then the interface to ask of it. The interfaces below carry no uuid, so
// __uuidof cannot supply these.
inline constexpr GUID ClassFactoryClass = {0xb44392da, 0x499b, 0x446b, {0xa4, 0xcb, 0x00, 0x5f, 0xea, 0xd0, 0xe6, 0xd5}};
inline constexpr GUID ClassFactoryInterface = {0x4d645ace, 0x26aa, 0x4688, {0x9b, 0xe1, 0xdf, 0x35, 0x16, 0x99, 0x0b, 0x93}};
inline constexpr GUID NotifyInterface = {0xfee7c112, 0xe776, 0x42b5, {0x9b, 0xbf, 0x00, 0x48, 0x52, 0x4e, 0x2b, 0xd5}};

// The engine's creation attributes.
inline constexpr GUID CallbackAttribute = {0xc60381b8, 0x83a4, 0x41f8, {0xa3, 0xd0, 0xde, 0x05, 0x07, 0x68, 0x49, 0xa9}};
// Holds the DXGI device manager as an object; the format below is a DXGI_FORMAT number, which an
// engine that serves frames needs.
inline constexpr GUID DxgiManagerAttribute = {0x065702da, 0x1094, 0x486d, {0x86, 0x17, 0xee, 0x7c, 0xc4, 0xee, 0x46, 0x48}};
inline constexpr GUID VideoOutputFormatAttribute = {0x5066893c, 0x8cf9, 0x42bc, {0x8b, 0x8a, 0x47, 0x22, 0x12, 0xe5, 0x27, 0x26}};

// MF_MEDIA_ENGINE_EVENT
enum Event : DWORD {
    // Only some of the engine's events are listed: EventNotify also receives other numbers, which
    // a handler must let pass.
    EventLoadStart = 1,
    EventAbort = 4,
    // Here EventNotify's param1 carries an ErrorCode and param2 an HRESULT.
    EventError = 5,
    EventPlay = 8,
    EventPause = 9,
    EventLoadedMetadata = 10,
    EventLoadedData = 11,
    EventPlaying = 13,
    EventCanPlay = 14,
    EventEnded = 19,
    EventFirstFrameReady = 1009,
};

// MF_MEDIA_ENGINE_ERR: the codes the error event and IMFMediaError give.
enum ErrorCode : USHORT {
    NoError = 0,
    Aborted = 1,
    Network = 2,
    Decode = 3,
    SourceNotSupported = 4,
    Encrypted = 5,
};

// Fractions of the frame, not pixels: {0, 0, 1, 1} is the whole picture and {0, 0, 0.5, 1} its
// left half.
struct NormalizedRect {
    float left, top, right, bottom;
};

struct IMFMediaError : public IUnknown {
    virtual USHORT STDMETHODCALLTYPE GetErrorCode() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetExtendedErrorCode() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetErrorCode(ErrorCode error) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetExtendedErrorCode(HRESULT error) = 0;
};

// Implemented by the engine's user and called by the engine on threads of its own, so whatever it
// touches must be synchronised.
struct IMFMediaEngineNotify : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE EventNotify(DWORD event, DWORD_PTR param1, DWORD param2) = 0;
};

// IUnknown takes places 0 to 2, so GetError is at 3 and OnVideoStreamTick, the last, at 44.
struct IMFMediaEngine : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetError(IMFMediaError** error) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetErrorCode(ErrorCode error) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSourceElements(IUnknown* elements) = 0;
    // A BSTR has its length stored in front of it: allocate it with SysAllocString, as a plain
    // wide string will not do.
    virtual HRESULT STDMETHODCALLTYPE SetSource(BSTR url) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentSource(BSTR* url) = 0;
    virtual USHORT STDMETHODCALLTYPE GetNetworkState() = 0;
    virtual DWORD STDMETHODCALLTYPE GetPreload() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPreload(DWORD preload) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBuffered(IUnknown** buffered) = 0;
    virtual HRESULT STDMETHODCALLTYPE Load() = 0;
    virtual HRESULT STDMETHODCALLTYPE CanPlayType(BSTR type, DWORD* answer) = 0;
    virtual USHORT STDMETHODCALLTYPE GetReadyState() = 0;
    virtual BOOL STDMETHODCALLTYPE IsSeeking() = 0;
    virtual double STDMETHODCALLTYPE GetCurrentTime() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCurrentTime(double seconds) = 0;
    virtual double STDMETHODCALLTYPE GetStartTime() = 0;
    // In seconds, but NaN until the length is known and infinite for an unbounded stream, so test
    // it before doing arithmetic.
    virtual double STDMETHODCALLTYPE GetDuration() = 0;
    virtual BOOL STDMETHODCALLTYPE IsPaused() = 0;
    virtual double STDMETHODCALLTYPE GetDefaultPlaybackRate() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDefaultPlaybackRate(double rate) = 0;
    virtual double STDMETHODCALLTYPE GetPlaybackRate() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPlaybackRate(double rate) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPlayed(IUnknown** played) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSeekable(IUnknown** seekable) = 0;
    virtual BOOL STDMETHODCALLTYPE IsEnded() = 0;
    virtual BOOL STDMETHODCALLTYPE GetAutoPlay() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetAutoPlay(BOOL autoPlay) = 0;
    virtual BOOL STDMETHODCALLTYPE GetLoop() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLoop(BOOL loop) = 0;
    // Only asks for playback: success here does not mean that it has begun, which EventPlaying
    // reports later.
    virtual HRESULT STDMETHODCALLTYPE Play() = 0;
    virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
    virtual BOOL STDMETHODCALLTYPE GetMuted() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMuted(BOOL muted) = 0;
    virtual double STDMETHODCALLTYPE GetVolume() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVolume(double volume) = 0;
    virtual BOOL STDMETHODCALLTYPE HasVideo() = 0;
    virtual BOOL STDMETHODCALLTYPE HasAudio() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNativeVideoSize(DWORD* width, DWORD* height) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVideoAspectRatio(DWORD* width, DWORD* height) = 0;
    // Comes before the last Release, and ends the engine's work.
    virtual HRESULT STDMETHODCALLTYPE Shutdown() = 0;
    virtual HRESULT STDMETHODCALLTYPE TransferVideoFrame(IUnknown* surface, const NormalizedRect* source,
                                                         const RECT* destination, const MFARGB* border) = 0;
    // S_OK means a new frame is due and S_FALSE none; SUCCEEDED accepts both, so compare with
    // S_OK. The time is in units of 100 nanoseconds.
    virtual HRESULT STDMETHODCALLTYPE OnVideoStreamTick(LONGLONG* presentationTime) = 0;
};

struct IMFMediaEngineClassFactory : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(DWORD flags, IMFAttributes* attributes, IMFMediaEngine** engine) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateTimeRange(IUnknown** range) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateError(IMFMediaError** error) = 0;
};

} // namespace MediaEngineApi
