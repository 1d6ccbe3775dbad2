#include <gtest/gtest.h>

#include "platform/Runtime.h"

// The raw command line a Windows program gets, split the runtime's way.
TEST(CommandLine, SplitAtBlanksOutsideQuotesWithTheQuotesRemoved)
{
    using Arguments = std::vector<AnsiString>;
    const std::pair<AnsiString, Arguments> cases[] = {
        {"", {}},
        {"   ", {}},
        {"kinolo.exe", {"kinolo.exe"}},
        {"kinolo.exe film.avi", {"kinolo.exe", "film.avi"}},
        {"kinolo.exe film.avi tweede derde", {"kinolo.exe", "film.avi", "tweede", "derde"}},
        {"\"C:\\Program Files\\Kinolo\\kinolo.exe\" \"mijn film.avi\"",
         {"C:\\Program Files\\Kinolo\\kinolo.exe", "mijn film.avi"}},
        {"kinolo.exe\t film.avi \r\n", {"kinolo.exe", "film.avi"}},
        {"kinolo.exe\x01" "film.avi", {"kinolo.exe", "film.avi"}},       // every code up to 32 is a blank
        {"kinolo.exe mijn\" \"film.avi", {"kinolo.exe", "mijn film.avi"}}, // quotes may stand inside
        {"kinolo.exe \"\" film.avi", {"kinolo.exe", "", "film.avi"}},    // an empty pair is an argument
        {"kinolo.exe \"open einde", {"kinolo.exe", "open einde"}},       // an unclosed quote runs to the end
        {"kinolo.exe C:\\films\\", {"kinolo.exe", "C:\\films\\"}},       // backslashes are plain characters
        // Bytes of UTF-8 sequences are above 127 and never blanks.
        {"kinolo.exe \xc4\xb3sbeer\xc2\xa0\xe6\x98\xa0\xe7\x94\xbb.avi",
         {"kinolo.exe", "\xc4\xb3sbeer\xc2\xa0\xe6\x98\xa0\xe7\x94\xbb.avi"}},
    };
    for (const auto& [commandLine, arguments] : cases)
        EXPECT_EQ(SplitCommandLine(commandLine), arguments) << commandLine;
}
