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
    // The picture's size and rate as the container declares them; 0 where it declares none.
    int width = 0;
    int height = 0;
    double fps = 0;
};

// The core's "track-list" property; entries that are not maps are left out.
std::vector<MediaTrack> ParseTrackList(const mpv_node& list);

// Why a loaded file is refused, or nothing when it plays: a film whose video track has no
// working output would be a black screen with sound, and a still picture on its own would stand
// on the screen as if it were a film.
std::optional<std::string> RefusalOfLoadedFile(const std::vector<MediaTrack>& tracks, bool videoSelected);

// How many threads the video decoder gets for a film: by the pixels per second of its largest
// picture, as many as that needs and the machine has, at least one. Each thread holds pictures of
// its own (a 1080p film decoded on 8 threads held about 100 MB more than on 2), so a small film
// gets one and a 2160p film every core. A picture whose size or rate is not declared counts as
// 1080p at 30 frames.
int DecoderThreadsFor(const std::vector<MediaTrack>& tracks, int cores);

struct PictureSize {
    int width = 0;
    int height = 0;
    bool operator==(const PictureSize&) const = default;
};

// The size the core renders a film's pictures at before they are stretched over a surface of
// the given size: the film's own where it is smaller (scaling it up is left to the painter,
// which saves the screen-sized buffers a small film needed), never more than the surface's. A
// film that declares no picture size is rendered at the surface's.
PictureSize RenderSizeFor(const std::vector<MediaTrack>& tracks, PictureSize surface);
