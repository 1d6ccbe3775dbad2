/*
 * Checks three pure text functions against tables: the full stop put after an exception's message,
 * the line breaks of a message box, and the splitting of a file dialog's filter. Each takes a
 * string and returns its result, so no application is needed.
 */
#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/MessageText.h"

TEST(ExceptionReport, FullStopAfterMessagesEndingAboveTheFullStop)
{
    // The last byte decides: above '.' (0x2E) a full stop is added, otherwise the text stays as it
    // is. The final byte of the UTF-8 case is 0xA9, which is negative in a signed char, so it must
    // be compared as unsigned. Empty text has no last byte and stays empty.
    const std::pair<AnsiString, AnsiString> cases[] = {
        {"", ""},
        {"Bestand niet gevonden", "Bestand niet gevonden."},
        {"Klaar.", "Klaar."},
        {"Wat nu?", "Wat nu?."},          // '?' sorts after '.'
        {"Stop!", "Stop!"},               // '!' sorts before '.'
        {"Geopend:", "Geopend:."},
        {"regel)", "regel)"},             // ')' sorts before '.'
        {"pad/", "pad/."},                // '/' sorts right after '.'
        {"tien 10", "tien 10."},
        {"gesloten...", "gesloten..."},
        {"caf\xc3\xa9", "caf\xc3\xa9."},  // a UTF-8 ending counts as above
    };
    for (const auto& [message, report] : cases)
        EXPECT_EQ(ExceptionReportText(message), report) << message;
}

TEST(MessageText, CarriageReturnLineFeedIsOneLineBreak)
{
    // The pair has to be taken as one before a lone carriage return is replaced: in
    // "een\r\n\r\ntwee" the four characters give two breaks, not four. Markup passes through
    // unchanged.
    const std::pair<AnsiString, AnsiString> cases[] = {
        {"Geen filmpje gekozen...\r\nKinolo wordt nu gesloten...", "Geen filmpje gekozen...\nKinolo wordt nu gesloten..."},
        {"een\ntwee", "een\ntwee"},
        {"een\rtwee", "een\ntwee"},
        {"een\r\n\r\ntwee", "een\n\ntwee"},
        {"einde\r", "einde\n"},
        {"<b>'film.avi'</b>", "<b>'film.avi'</b>"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(DisplayedMessageText(text), shown) << text;
}

TEST(OpenDialogFilter, LabelsAndPatternsComeInPairs)
{
    using Entries = std::vector<TFilterEntry>;
    // "Leeg||AVI|*.avi" splits into four parts, two pairs. The first has an empty pattern and is
    // dropped, but the second is still read. A last label without a partner is dropped as well.
    const std::pair<AnsiString, Entries> cases[] = {
        {"WMV|*.wmv|MPG|*.mpg|AVI|*.avi", {{"WMV", {"*.wmv"}}, {"MPG", {"*.mpg"}}, {"AVI", {"*.avi"}}}},
        {"Films|*.avi;*.mpg", {{"Films", {"*.avi", "*.mpg"}}}},
        {"", {}},
        {"Alleen een label", {}},
        {"AVI|*.avi|Zonder patroon", {{"AVI", {"*.avi"}}}},
        {"Leeg||AVI|*.avi", {{"AVI", {"*.avi"}}}},
    };
    for (const auto& [filter, entries] : cases)
        EXPECT_EQ(ParseFilter(filter), entries) << filter;
}
