#pragma once

#include <vector>

#include "platform/Types.h"

// Texts as a box shows them: a "\r\n" pair (or a lone "\r") is one line break.
AnsiString DisplayedMessageText(const AnsiString& text);

// One entry of an open-file dialog's filter, from a "Label|pattern;pattern|Label|pattern" string.
struct TFilterEntry {
    AnsiString Label;
    std::vector<AnsiString> Patterns;

    friend bool operator==(const TFilterEntry&, const TFilterEntry&) = default;
};
std::vector<TFilterEntry> ParseFilter(const AnsiString& filter);
