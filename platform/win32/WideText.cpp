/*
 * Converts between the program's UTF-8 and the system's UTF-16, and prepares paths for opening.
 * LocalFilePath widens the path, picks a form by its first characters and passes what follows the
 * prefix to ResolvedParts, because the system no longer resolves ".", ".." and '/' once a path
 * starts with "\\?\".
 */
#include "platform/win32/WideText.h"

#include <vector>

#include "platform/win32/Native.h"

std::wstring ToWide(const AnsiString& text)
{
    // The system call fails when given a length of zero, so empty text returns before it.
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    // This call only measures; the second one fills. With the size given, no terminating null is
    // counted, so the string is exactly as long as the text.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

AnsiString FromWide(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    AnsiString narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

AnsiString FromWide(const wchar_t* text) { return text != nullptr ? FromWide(std::wstring(text)) : AnsiString(); }

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The parts after the root with "." dropped and ".." taking the part before it (never the root).
std::wstring ResolvedParts(std::wstring_view rest)
{
    std::vector<std::wstring_view> parts;
    std::size_t start = 0;
    // Start may equal the size: that last round yields an empty part, dropped like the one between
    // doubled separators. "a\..\b//c\" keeps b and c and comes out as "b\c\".
    while (start <= rest.size()) {
        std::size_t end = start;
        while (end < rest.size() && !IsSeparator(rest[end]))
            ++end;
        const std::wstring_view part = rest.substr(start, end - start);
        if (part == L"..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != L".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::wstring joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            joined += L'\\';
        joined += parts[i];
    }
    // A name that ended in a separator still names a folder.
    if (!rest.empty() && IsSeparator(rest.back()) && !joined.empty())
        joined += L'\\';
    return joined;
}

} // namespace

std::wstring LocalFilePath(const AnsiString& path)
{
    const std::wstring wide = ToWide(path);
    if (wide.starts_with(L"\\\\?\\"))
        return wide;
    const bool drive = wide.size() >= 3 && iswalpha(wide[0]) && wide[1] == L':' && IsSeparator(wide[2]);
    // "c:/films/../a.avi" becomes "\\?\c:\a.avi".
    if (drive)
        return L"\\\\?\\" + wide.substr(0, 2) + L'\\' + ResolvedParts(std::wstring_view(wide).substr(3));
    // A network path: \\server\share\rest. "\\.\" names a device, not a share: never opened as one.
    const bool network = wide.size() > 2 && IsSeparator(wide[0]) && IsSeparator(wide[1]) && wide[2] != L'.' &&
                         wide[2] != L'?';
    if (network)
        return L"\\\\?\\UNC\\" + ResolvedParts(std::wstring_view(wide).substr(2));
    return wide;
}
