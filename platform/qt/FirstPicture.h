#pragma once

// Inside the Qt side only: whether a loaded film's first picture can still come, judged from what
// the core has said while it decoded. Pure: no core is needed.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// How long a film whose decoder refuses what it is given may go without a picture, from the start
// of the open: a damaged start that decodes later (a lost first keyframe) shows its picture long
// before this on a local disk.
inline constexpr std::chrono::milliseconds PictureGrace{2500};
// Packets the decoder may refuse before the first picture, whatever the time: some forty seconds of
// a 25 fps film, far more than the longest first group of pictures a lost keyframe takes along.
inline constexpr int RefusedPacketsLimit = 1000;

// One line of the core's log, as its log message carries it.
struct CoreLogLine {
    std::string_view level;
    std::string_view prefix;
    std::string_view text;
};

// What the open has seen of the film's video, from its load on, while no picture has come.
class FirstPictureWatch {
public:
    void Read(const CoreLogLine& line);
    // The core has finished starting the film (it stands at its first picture, or the decoder has
    // had the whole film) or stands at the film's end.
    void CoreStarted() { started = true; }
    void AtEnd() { ended = true; }

    // What shows that no picture can come, or nothing while one still can. sourceBehind: the decoder
    // waits for data from the film's source, as on a stalled share; the grace does not count then.
    // It is asked only once the grace has passed with packets refused.
    std::optional<std::string> PictureCannotCome(std::chrono::milliseconds sinceOpen,
                                                 const std::function<bool()>& sourceBehind) const;

    int RefusedPackets() const { return refused; }
    // The core's own words on why: the video decoder's first error (its later ones follow from
    // it), else the last error line of a part of the core that is not about the sound (a failed
    // sound decoder does not explain a missing picture); empty when it said nothing.
    std::string Cause() const;
    // The last error line of any part of the core.
    const std::string& LastError() const { return lastError; }

private:
    int refused = 0;
    bool started = false;
    bool ended = false;
    std::string firstDecoderError;
    std::string lastError;
    std::string lastPictureError;
};
