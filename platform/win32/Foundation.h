#pragma once

#include "platform/win32/MediaEngineApi.h"

// Media Foundation, loaded when first needed and never imported: an N edition of Windows without
// its Media Feature Pack has no Media Foundation, and a program importing it would not start there
// at all.
using StartupFunction = HRESULT(WINAPI*)(ULONG, DWORD);
using ShutdownFunction = HRESULT(WINAPI*)();
using CreateAttributesFunction = HRESULT(WINAPI*)(IMFAttributes**, UINT32);
using CreateDxgiManagerFunction = HRESULT(WINAPI*)(UINT*, IMFDXGIDeviceManager**);
using GetClassObjectFunction = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);

// Media Foundation's own numbers, so that nothing of its libraries needs linking.
inline constexpr ULONG FoundationVersion = 0x00020070;
inline constexpr DWORD FullStartup = 0;

// Null where the system lacks it.
struct Foundation {
    StartupFunction startup = nullptr;
    ShutdownFunction shutdown = nullptr;
    CreateAttributesFunction createAttributes = nullptr;
    CreateDxgiManagerFunction createDxgiManager = nullptr;
    // The Media Engine's library's own class object, not the registry's: what is made is what was
    // loaded from the system's folder.
    GetClassObjectFunction engineClassObject = nullptr;
    HMODULE platform = nullptr;

    bool Complete() const
    {
        return startup != nullptr && shutdown != nullptr && createAttributes != nullptr &&
               createDxgiManager != nullptr && engineClassObject != nullptr;
    }
};

// The libraries stay loaded for the rest of the run once found (loading again costs time, and an
// abandoned device may still use them).
const Foundation& LoadFoundation();

// Media Foundation's own text for the result where it has one, with the result's number.
AnsiString FoundationErrorText(HRESULT result);
