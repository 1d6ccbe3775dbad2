#pragma once

// Inside the Qt side only: what the media core's track list says about a file, and which files
// are not films. Pure: no core is needed.
#include <optional>
#include <string>
#include <vector>

struct mpv_node;

struct MediaTrack {
    // "video", "audio", "sub", …
    std::string type;
    // A picture that came with the sound (a record sleeve), not video of its own.
    bool coverPicture = false;
    // A video track that is one still picture.
    bool still = false;
};

// The core's "track-list" property; entries that are not maps are left out.
std::vector<MediaTrack> ParseTrackList(const mpv_node& list);

// Why a loaded file is refused, or nothing when it plays: a film whose video track has no
// working output would be a black screen with sound, and a still picture on its own would stand
// on the screen as if it were a film.
std::optional<std::string> RefusalOfLoadedFile(const std::vector<MediaTrack>& tracks, bool videoSelected);
