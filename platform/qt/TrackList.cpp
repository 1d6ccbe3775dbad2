/*
 * Turns the core's track list into plain records and draws three decisions from them: whether a
 * loaded file is refused, how many threads decode it and at what size its pictures are rendered.
 * ParseTrackList comes first; the other functions work from its result and keep no state between
 * calls. Video is judged through IsFilmVideo throughout, so a record sleeve never counts as a
 * film's picture.
 */
#include "platform/qt/TrackList.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include <mpv/client.h>

namespace {

// Video of the film's own, not a picture that came with the sound.
bool IsFilmVideo(const MediaTrack& track) { return track.type == "video" && !track.coverPicture; }

} // namespace

std::vector<MediaTrack> ParseTrackList(const mpv_node& list)
{
    std::vector<MediaTrack> tracks;
    if (list.format != MPV_FORMAT_NODE_ARRAY)
        return tracks;
    for (int i = 0; i < list.u.list->num; ++i) {
        const mpv_node& entry = list.u.list->values[i];
        if (entry.format != MPV_FORMAT_NODE_MAP)
            continue;
        MediaTrack track;
        // Keys may come in any order; one that is unknown or holds another format leaves its field
        // at the default. Sizes are clamped to 0 to 65536 before they are narrowed to int.
        for (int k = 0; k < entry.u.list->num; ++k) {
            const std::string_view key = entry.u.list->keys[k];
            const mpv_node& value = entry.u.list->values[k];
            if (key == "type" && value.format == MPV_FORMAT_STRING)
                track.type = value.u.string;
            else if (key == "albumart" && value.format == MPV_FORMAT_FLAG)
                track.coverPicture = value.u.flag != 0;
            else if (key == "image" && value.format == MPV_FORMAT_FLAG)
                track.still = value.u.flag != 0;
            else if (key == "demux-w" && value.format == MPV_FORMAT_INT64)
                track.width = static_cast<int>(std::clamp<int64_t>(value.u.int64, 0, 1 << 16));
            else if (key == "demux-h" && value.format == MPV_FORMAT_INT64)
                track.height = static_cast<int>(std::clamp<int64_t>(value.u.int64, 0, 1 << 16));
            else if (key == "demux-fps" && value.format == MPV_FORMAT_DOUBLE)
                track.fps = value.u.double_;
        }
        tracks.push_back(std::move(track));
    }
    return tracks;
}

std::optional<std::string> RefusalOfLoadedFile(const std::vector<MediaTrack>& tracks, bool videoSelected)
{
    const auto any = [&](auto predicate) { return std::ranges::any_of(tracks, predicate); };
    const bool video = any(IsFilmVideo);
    const bool stillPicture = any([](const MediaTrack& t) { return IsFilmVideo(t) && t.still; });
    const bool sound = any([](const MediaTrack& t) { return t.type == "audio"; });
    // A sound file with only a cover picture has no film video, so it passes here with no video
    // selected.
    if (!videoSelected && video)
        return "the video output could not be started";
    if (videoSelected && stillPicture && !sound)
        return "the file is a still picture, not a film";
    return std::nullopt;
}

namespace {

// What one decoder thread keeps up with, in pixels per second, with room for the costlier codecs.
constexpr double PixelsPerThread = 40e6;
constexpr double UndeclaredPixels = 1920.0 * 1080.0;
constexpr double UndeclaredFps = 30;
// A damaged header may declare any rate: none counts above what a screen shows.
constexpr double HighestFps = 120;

double PixelRate(const MediaTrack& track)
{
    // Multiplied as doubles, since 65536 by 65536 would overflow an int. If either side is
    // undeclared, the other is ignored too.
    const double pixels = track.width > 0 && track.height > 0 ? double(track.width) * track.height : UndeclaredPixels;
    const double fps = track.fps > 0 ? std::min(track.fps, HighestFps) : UndeclaredFps;
    return pixels * fps;
}

} // namespace

int DecoderThreadsFor(const std::vector<MediaTrack>& tracks, int cores)
{
    double rate = 0;
    for (const MediaTrack& track : tracks)
        if (IsFilmVideo(track))
            rate = std::max(rate, PixelRate(track));
    // 1920x1080 at 24 frames is about 49.8 million pixels a second, 1.24 threads' worth, so two
    // are needed. Without film video the rate is 0 and the clamp still gives one.
    const double needed = std::ceil(rate / PixelsPerThread);
    return static_cast<int>(std::clamp(needed, 1.0, double(std::max(cores, 1))));
}

PictureSize RenderSizeFor(const std::vector<MediaTrack>& tracks, PictureSize surface)
{
    const MediaTrack* largest = nullptr;
    for (const MediaTrack& track : tracks)
        if (IsFilmVideo(track) && track.width > 0 && track.height > 0 &&
            (largest == nullptr || double(track.width) * track.height > double(largest->width) * largest->height))
            largest = &track;
    if (largest == nullptr)
        return surface;
    // Each side is limited by itself, so the proportions can change: a 1920x800 film on a
    // 1280x1024 surface gives 1280x800.
    return {std::min(largest->width, surface.width), std::min(largest->height, surface.height)};
}
