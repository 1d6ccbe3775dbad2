/*
 * Turns stored strings into what the dialogs need: message text with plain line breaks, and filter
 * strings as lists of labels with patterns.
 */
#include "platform/MessageText.h"

AnsiString DisplayedMessageText(const AnsiString& text)
{
    AnsiString shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            shown += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            shown += text[i];
        }
    }
    return shown;
}

namespace {

std::vector<AnsiString> Split(const AnsiString& text, char separator)
{
    std::vector<AnsiString> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        // With no separator left, end is npos and the oversized count makes substr take the rest.
        // Empty text therefore still yields one empty part.
        parts.push_back(text.substr(start, end - start));
        if (end == AnsiString::npos)
            return parts;
        start = end + 1;
    }
}

} // namespace

std::vector<TFilterEntry> ParseFilter(const AnsiString& filter)
{
    std::vector<TFilterEntry> entries;
    if (filter.empty())
        return entries;
    const std::vector<AnsiString> fields = Split(filter, '|');
    // Fields come in label/pattern pairs; a trailing label without patterns is dropped.
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
        // "Films|*.avi;;*.mpg|All" gives one entry, Films, with two patterns: the empty pattern is
        // skipped and "All" has no partner.
        TFilterEntry entry{fields[i], {}};
        for (AnsiString& pattern : Split(fields[i + 1], ';'))
            if (!pattern.empty())
                entry.Patterns.push_back(std::move(pattern));
        // An entry left without patterns is dropped, which moves later entries up one position.
        if (!entry.Patterns.empty())
            entries.push_back(std::move(entry));
    }
    return entries;
}
