#pragma once

// AnsiString holds UTF-8 inside the program; the system's calls take UTF-16. Invalid UTF-8 comes
// out with the replacement character instead of being lost whole.
#include <string>

#include "platform/Types.h"

std::wstring ToWide(const AnsiString& text);
AnsiString FromWide(const std::wstring& text);
AnsiString FromWide(const wchar_t* text);

// The path as the system should open it: always the local file of that name. A drive or network
// path gets the "\\?\" form, so that no part of it is read as a device ("CON.avi", "NUL") and no
// length limit applies; '/' becomes '\', "." and ".." are resolved. Anything else stays as it is.
std::wstring LocalFilePath(const AnsiString& path);
