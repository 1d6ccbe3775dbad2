#pragma once

#include <cstdint>
#include <string>

// Text is a byte string; on this platform it holds UTF-8 (file names are passed on unchanged).
using AnsiString = std::string;

// Left, top, right, bottom in pixels. The media player's display rectangle puts the width and the
// height in the right and bottom fields.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    friend bool operator==(const TRect&, const TRect&) = default;
};

// 0x00BBGGRR, as the stored layouts write colours.
using TColor = std::uint32_t;
inline constexpr TColor clBlack = 0x000000;

class TObject {
public:
    virtual ~TObject() = default;
};
