#pragma once

#include "platform/win32/Native.h"

#include <mfplay.h>

// Media Foundation, loaded when first needed and never imported: an N edition of Windows without
// its Media Feature Pack has no Media Foundation, and a program importing it would not start there
// at all.
using CreatePlayerFunction = HRESULT(WINAPI*)(LPCWSTR, BOOL, MFP_CREATION_OPTIONS, IMFPMediaPlayerCallback*, HWND,
                                              IMFPMediaPlayer**);
using StartupFunction = HRESULT(WINAPI*)(ULONG, DWORD);
using ShutdownFunction = HRESULT(WINAPI*)();

// Media Foundation's own numbers, so that nothing of its libraries needs linking.
inline constexpr ULONG FoundationVersion = 0x00020070;
inline constexpr DWORD FullStartup = 0;
inline constexpr GUID MajorTypeAttribute = {0x48eba18e, 0xf8c9, 0x4687, {0xbf, 0x11, 0x0a, 0x74, 0xc9, 0xf9, 0x6a, 0x8f}};
inline constexpr GUID VideoMajorType = {0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
inline constexpr GUID AudioMajorType = {0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
inline constexpr DWORD StretchedToTheWindow = 0; // MFVideoARMode_None

// Null where the system lacks it.
struct Foundation {
    CreatePlayerFunction createPlayer = nullptr;
    StartupFunction startup = nullptr;
    ShutdownFunction shutdown = nullptr;
    HMODULE platform = nullptr;
};

// The libraries stay loaded for the rest of the run once found (loading again costs time, and an
// abandoned device may still use them).
const Foundation& LoadFoundation();

// Media Foundation's own text for the result where it has one, with the result's number.
AnsiString FoundationErrorText(HRESULT result);
