/*
 * Checks how the core's track list is read and what is decided from it, without a film or a
 * running core. ParseTrackList gets mpv nodes built by hand and turns them into MediaTrack values.
 * The other tests start from such values and check the three decisions taken from them: whether a
 * loaded file is refused, how many threads decode it and at what size it is rendered.
 */
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <mpv/client.h>

#include "platform/qt/TrackList.h"

namespace {

// Track lists as the core hands them over, built by hand: an array of maps.
class NodeBuilder {
public:
    // One entry of a map before it is split into the separate key and value arrays that mpv
    // expects.
    struct Field {
        const char* key;
        mpv_node value;
    };

    // The node's string pointer is not const, hence the cast. The text is not copied, so it must
    // outlive the node; the tests pass literals.
    mpv_node String(const char* text) { return mpv_node{.u = {.string = const_cast<char*>(text)}, .format = MPV_FORMAT_STRING}; }
    mpv_node Flag(bool flag) { return mpv_node{.u = {.flag = flag ? 1 : 0}, .format = MPV_FORMAT_FLAG}; }
    mpv_node Number(int64_t number) { return mpv_node{.u = {.int64 = number}, .format = MPV_FORMAT_INT64}; }
    mpv_node Real(double number) { return mpv_node{.u = {.double_ = number}, .format = MPV_FORMAT_DOUBLE}; }

    mpv_node Map(std::vector<Field> fields)
    {
        // Keys and values are filled in step, so that index i in one belongs to index i in the
        // other.
        auto& keys = keyStore.emplace_back();
        auto& values = valueStore.emplace_back();
        for (auto& field : fields) {
            keys.push_back(const_cast<char*>(field.key));
            values.push_back(field.value);
        }
        return Wrap(MPV_FORMAT_NODE_MAP, values, &keys);
    }

    mpv_node Array(std::vector<mpv_node> entries)
    {
        // The nodes are moved in, but the lists they point to stay where they are in listStore.
        // Inner maps therefore remain valid inside the array.
        auto& values = valueStore.emplace_back(std::move(entries));
        return Wrap(MPV_FORMAT_NODE_ARRAY, values, nullptr);
    }

private:
    // Takes raw pointers into the vectors, so it must be called once they are filled: a later
    // push_back could move their contents and leave the list pointing at freed memory.
    mpv_node Wrap(mpv_format format, std::vector<mpv_node>& values, std::vector<char*>* keys)
    {
        auto& list = listStore.emplace_back();
        list.num = static_cast<int>(values.size());
        list.values = values.data();
        // An array has no keys, and the null pointer says so.
        list.keys = keys != nullptr ? keys->data() : nullptr;
        return mpv_node{.u = {.list = &list}, .format = format};
    }

    // Deques because adding at the end leaves references to earlier elements valid. In a vector,
    // growing would move the lists that nodes already point to. The nodes own nothing, so the
    // builder must outlive every node it gave out.
    std::deque<std::vector<char*>> keyStore;
    std::deque<std::vector<mpv_node>> valueStore;
    std::deque<mpv_node_list> listStore;
};

// The two flags are cover picture and still, in that order. A cover has both set, while a still
// picture of its own has only the second.
MediaTrack Video() { return {"video"}; }
MediaTrack Sound() { return {"audio"}; }
MediaTrack Cover() { return {"video", true, true}; }
MediaTrack Still() { return {"video", false, true}; }
MediaTrack Subtitles() { return {"sub"}; }

} // namespace

TEST(TrackList, ReadsTypeCoverAndStillFromTheCoresList)
{
    NodeBuilder b;
    const mpv_node list = b.Array({
        b.Map({{"id", b.Number(1)}, {"type", b.String("video")}, {"albumart", b.Flag(false)}, {"image", b.Flag(false)},
               {"demux-w", b.Number(1920)}, {"demux-h", b.Number(1080)}, {"demux-fps", b.Real(29.97)}}),
        b.Map({{"type", b.String("audio")}, {"lang", b.String("nld")}}),
        b.Map({{"type", b.String("video")}, {"albumart", b.Flag(true)}, {"image", b.Flag(true)}}),
        b.String("not a track"),
        // Fields of an unexpected kind are ignored, not misread.
        b.Map({{"type", b.Number(3)}, {"albumart", b.String("yes")}, {"demux-w", b.Real(640)}, {"demux-h", b.Number(-5)}}),
    });
    const std::vector<MediaTrack> tracks = ParseTrackList(list);
    // Five entries give four tracks. The plain string is skipped, while the map with fields of the
    // wrong kind stays as a track with default values.
    ASSERT_EQ(tracks.size(), 4u);
    EXPECT_EQ(tracks[0].type, "video");
    EXPECT_FALSE(tracks[0].coverPicture);
    EXPECT_FALSE(tracks[0].still);
    EXPECT_EQ(tracks[0].width, 1920);
    EXPECT_EQ(tracks[0].height, 1080);
    EXPECT_DOUBLE_EQ(tracks[0].fps, 29.97);
    EXPECT_EQ(tracks[1].type, "audio");
    EXPECT_TRUE(tracks[2].coverPicture);
    EXPECT_TRUE(tracks[2].still);
    EXPECT_EQ(tracks[3].type, "");
    EXPECT_FALSE(tracks[3].coverPicture);
    // The width came as the real number 640 where an integer is expected, the height as an integer
    // below zero. Both end as 0, which means not declared.
    EXPECT_EQ(tracks[3].width, 0);
    EXPECT_EQ(tracks[3].height, 0);

    EXPECT_TRUE(ParseTrackList(b.String("no list")).empty());
    // A zeroed node has the format MPV_FORMAT_NONE, so it is no list either.
    EXPECT_TRUE(ParseTrackList(mpv_node{}).empty());
}

TEST(TrackList, RefusesWhatIsNoFilm)
{
    const std::string NoVideoOutput = "the video output could not be started";
    const std::string StillPicture = "the file is a still picture, not a film";
    // A picture that is no cover but was not selected means the output failed, and this goes
    // before the still picture rule: an unselected still gives the output's text. A selected still
    // is refused only when there is no sound with it. Covers never cause a refusal, and an empty
    // list is let through.
    const struct {
        const char* what;
        std::vector<MediaTrack> tracks;
        bool videoSelected;
        std::optional<std::string> refusal;
    } cases[] = {
        {"a film", {Video(), Sound()}, true, std::nullopt},
        {"a film without sound", {Video()}, true, std::nullopt},
        {"a film with subtitles", {Video(), Sound(), Subtitles()}, true, std::nullopt},
        {"sound only", {Sound()}, false, std::nullopt},
        {"sound with a record sleeve", {Sound(), Cover()}, false, std::nullopt},
        {"sound with a still picture of its own", {Still(), Sound()}, true, std::nullopt},
        {"a film whose video output failed", {Video(), Sound()}, false, NoVideoOutput},
        {"a silent film whose video output failed", {Video()}, false, NoVideoOutput},
        {"a still picture", {Still()}, true, StillPicture},
        {"a still picture with subtitles", {Still(), Subtitles()}, true, StillPicture},
        {"a still picture whose output failed", {Still()}, false, NoVideoOutput},
        {"nothing at all", {}, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RefusalOfLoadedFile(c.tracks, c.videoSelected), c.refusal);
    }
}

TEST(TrackList, GivesTheDecoderThreadsByThePicturesPixelRate)
{
    const auto video = [](int width, int height, double fps) {
        MediaTrack track = Video();
        track.width = width;
        track.height = height;
        track.fps = fps;
        return track;
    };
    // The rate is width times height times frames: 1920 x 1080 x 30 is 62,208,000 pixels a second
    // and gets 2 threads, twice that gets 4. The damaged rate is cut to 120, which makes
    // 248,832,000, the same as 2160p at 30, and so also 7. The number of cores caps the result,
    // yet it never falls below 1, even for 0 cores.
    const struct {
        const char* what;
        std::vector<MediaTrack> tracks;
        int cores;
        int threads;
    } cases[] = {
        {"a VCD film", {video(352, 288, 25), Sound()}, 8, 1},
        {"a 640x360 film", {video(640, 360, 30), Sound()}, 8, 1},
        {"a 720p film", {video(1280, 720, 30)}, 8, 1},
        {"a 1080p film at 30 frames", {video(1920, 1080, 30), Sound()}, 8, 2},
        {"a 1080p film at 60 frames", {video(1920, 1080, 60)}, 8, 4},
        {"a 2160p film", {video(3840, 2160, 30)}, 8, 7},
        {"a 2160p film on 2 cores", {video(3840, 2160, 30)}, 2, 2},
        {"a 2160p film on 1 core", {video(3840, 2160, 30)}, 1, 1},
        {"the larger of two pictures", {video(640, 360, 30), video(1920, 1080, 30)}, 8, 2},
        {"a record sleeve is no picture to decode", {Sound(), [&] { MediaTrack c = Cover(); c.width = 3000; c.height = 3000; return c; }()}, 8, 1},
        {"no size or rate declared: 1080p at 30", {Video()}, 8, 2},
        {"a damaged rate counts as at most 120", {video(1920, 1080, 1e9)}, 16, 7},
        {"sound only", {Sound()}, 8, 1},
        {"no cores reported", {video(3840, 2160, 30)}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecoderThreadsFor(c.tracks, c.cores), c.threads);
    }
}

TEST(TrackList, RendersAtTheFilmsSizeWhereItIsSmallerThanTheSurface)
{
    const auto video = [](int width, int height) {
        MediaTrack track = Video();
        track.width = width;
        track.height = height;
        return track;
    };
    // The surface is both the upper limit of each side and the answer when no usable size is
    // known.
    const PictureSize screen{1920, 1080};
    // Each side is the smaller of film and surface, so 2560x720 becomes 1920x720 and the
    // proportions are not kept. A size with one side 0 counts as undeclared as a whole. The
    // 300x300 sleeve would give a small picture if it were not passed over.
    const struct {
        const char* what;
        std::vector<MediaTrack> tracks;
        PictureSize size;
    } cases[] = {
        {"a 640x360 film", {video(640, 360), Sound()}, {640, 360}},
        {"a 1080p film", {video(1920, 1080)}, {1920, 1080}},
        {"a 2160p film: no larger than the screen", {video(3840, 2160)}, {1920, 1080}},
        {"each side on its own", {video(2560, 720)}, {1920, 720}},
        {"the larger of two pictures", {video(640, 360), video(1280, 720)}, {1280, 720}},
        {"a record sleeve is not the film", {Sound(), [&] { MediaTrack c = Cover(); c.width = 300; c.height = 300; return c; }()}, screen},
        {"no size declared", {Video(), Sound()}, screen},
        {"only one side declared", {video(640, 0)}, screen},
        {"sound only", {Sound()}, screen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RenderSizeFor(c.tracks, screen), c.size);
    }
}
