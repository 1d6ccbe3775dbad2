/*
 * Feeds scripted log lines and playback events to a FirstPictureWatch and checks its two kinds of
 * answer: whether a first picture can still come, and which logged error explains its absence.
 * Both tests are tables, with a new watch for each row so that no count or error carries over. The
 * sample lines are shared by both tables.
 */
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/qt/FirstPicture.h"

namespace {

using std::chrono::milliseconds;

// The one sample line that counts as a refused packet. Its level is "warn", so it never becomes
// the cause or the last error.
const CoreLogLine Refused{"warn", "vd", "Error while decoding frame!\n"};
const CoreLogLine SpsOutOfRange{"error", "ffmpeg/video", "h264: sps_id 0 out of range\n"};
const CoreLogLine NoFrame{"error", "ffmpeg/video", "h264: no frame!\n"};
const CoreLogLine SoundDecoderFailed{"error", "ad", "Failed to initialize a decoder for codec 'vorbis'.\n"};
const CoreLogLine ContainerDamaged{"error", "mkv", "Expected element 0x1254c367 not found\n"};
const CoreLogLine Overflow{"error", "overflow", "log message buffer overflow: 521 messages skipped\n"};

// One row of the decision table. The defaults describe a film just opened with nothing logged, so
// a row names only what differs.
struct Case {
    const char* name;
    std::vector<CoreLogLine> lines{};
    int refusedTimes = 0;
    bool coreStarted = false;
    bool atEnd = false;
    milliseconds sinceOpen{0};
    bool sourceBehind = false;
    bool pictureCannotCome = false;
};

std::vector<CoreLogLine> Times(const CoreLogLine& line, int times) { return std::vector<CoreLogLine>(times, line); }

} // namespace

TEST(FirstPicture, DecidesFromWhatTheDecoderWasGiven)
{
    // Both limits are inclusive. At 900 ms, RefusedPacketsLimit - 1 refusals still wait and one
    // more gives up; with 3 refusals, a time of exactly PictureGrace is already too long. Time
    // alone decides nothing: without a refusal, or with the source behind, even 5000 ms past the
    // grace keeps waiting.
    const Case cases[] = {
        {.name = "nothing yet", .sinceOpen = milliseconds(300)},
        {.name = "the core started the film without a picture", .coreStarted = true, .sinceOpen = milliseconds(300),
         .pictureCannotCome = true},
        {.name = "at the end without a picture", .atEnd = true, .sinceOpen = milliseconds(300), .pictureCannotCome = true},
        {.name = "a damaged start the decoder gets past", .refusedTimes = 50, .sinceOpen = milliseconds(400)},
        {.name = "the longest first group a lost keyframe takes along", .refusedTimes = RefusedPacketsLimit - 1,
         .sinceOpen = milliseconds(900)},
        {.name = "refused past the limit", .refusedTimes = RefusedPacketsLimit, .sinceOpen = milliseconds(900),
         .pictureCannotCome = true},
        {.name = "refused, and the grace has passed", .refusedTimes = 3, .sinceOpen = PictureGrace,
         .pictureCannotCome = true},
        {.name = "refused, but the source is behind", .refusedTimes = 3, .sinceOpen = PictureGrace + milliseconds(5000),
         .sourceBehind = true},
        {.name = "nothing refused: a slow source", .sinceOpen = PictureGrace + milliseconds(5000)},
        {.name = "only the codec's own errors, no packet refused", .lines = Times(NoFrame, 40),
         .sinceOpen = PictureGrace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FirstPictureWatch watch;
        for (const CoreLogLine& line : c.lines)
            watch.Read(line);
        for (int i = 0; i < c.refusedTimes; ++i)
            watch.Read(Refused);
        if (c.coreStarted)
            watch.CoreStarted();
        if (c.atEnd)
            watch.AtEnd();
        // Whether the source is behind is passed as a callable, not a value. A filled optional
        // means that no picture can come.
        EXPECT_EQ(watch.PictureCannotCome(c.sinceOpen, [&] { return c.sourceBehind; }).has_value(),
                  c.pictureCannotCome);
        // Guards the count itself: the row with 40 "no frame!" lines must still report 0 refused
        // packets.
        EXPECT_EQ(watch.RefusedPackets(), c.refusedTimes);
    }
}

TEST(FirstPicture, TheCauseIsTheDecodersFirstWordElseTheLastThatIsNotAboutSound)
{
    struct CauseCase {
        const char* name;
        std::vector<CoreLogLine> lines;
        std::string cause;
        std::string lastError;
    };
    // In the second row the first decoder error stays the cause while the later "no frame!"
    // replaces the last error, so the two answers differ. A sound decoder's error can only be the
    // last error, and the overflow note is neither. The expected texts lack the line break that
    // ends the logged ones.
    const CauseCase cases[] = {
        {"nothing said", {}, "", ""},
        {"the decoder's first error, not the ones that follow from it",
         {SpsOutOfRange, Refused, NoFrame, Refused, NoFrame}, "h264: sps_id 0 out of range", "h264: no frame!"},
        {"the container's error, not the sound decoder's after it", {ContainerDamaged, SoundDecoderFailed},
         "Expected element 0x1254c367 not found", "Failed to initialize a decoder for codec 'vorbis'."},
        {"only the sound decoder spoke", {SoundDecoderFailed}, "", "Failed to initialize a decoder for codec 'vorbis'."},
        {"the client's note of lost lines is no word on the film", {ContainerDamaged, Overflow},
         "Expected element 0x1254c367 not found", "Expected element 0x1254c367 not found"},
        {"warnings are not errors", {CoreLogLine{"warn", "mkv", "mkv metadata beyond end of file\n"}}, "", ""},
    };
    for (const CauseCase& c : cases) {
        SCOPED_TRACE(c.name);
        FirstPictureWatch watch;
        for (const CoreLogLine& line : c.lines)
            watch.Read(line);
        EXPECT_EQ(watch.Cause(), c.cause);
        EXPECT_EQ(watch.LastError(), c.lastError);
    }
}
