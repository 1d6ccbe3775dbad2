#include "platform/qt/TrackList.h"

#include <algorithm>
#include <string_view>

#include <mpv/client.h>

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
        for (int k = 0; k < entry.u.list->num; ++k) {
            const std::string_view key = entry.u.list->keys[k];
            const mpv_node& value = entry.u.list->values[k];
            if (key == "type" && value.format == MPV_FORMAT_STRING)
                track.type = value.u.string;
            else if (key == "albumart" && value.format == MPV_FORMAT_FLAG)
                track.coverPicture = value.u.flag != 0;
            else if (key == "image" && value.format == MPV_FORMAT_FLAG)
                track.still = value.u.flag != 0;
        }
        tracks.push_back(std::move(track));
    }
    return tracks;
}

std::optional<std::string> RefusalOfLoadedFile(const std::vector<MediaTrack>& tracks, bool videoSelected)
{
    const auto any = [&](auto predicate) { return std::ranges::any_of(tracks, predicate); };
    const bool video = any([](const MediaTrack& t) { return t.type == "video" && !t.coverPicture; });
    const bool stillPicture = any([](const MediaTrack& t) { return t.type == "video" && !t.coverPicture && t.still; });
    const bool sound = any([](const MediaTrack& t) { return t.type == "audio"; });
    if (!videoSelected && video)
        return "the video output could not be started";
    if (videoSelected && stillPicture && !sound)
        return "the file is a still picture, not a film";
    return std::nullopt;
}
