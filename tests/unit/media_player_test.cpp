/*
 * Takes a media player through open, play, stop and close on film files and checks the mode and
 * display rectangle it reports after the steps. The fixture builds an application, a form, a panel
 * and a player anew for each test, and the player is tied to the panel by name alone. A failed
 * Open is expected to throw EMCIDeviceError and to leave the mode at mpNotReady. Tests that wait
 * for the end of a film poll with a deadline, and those about slow failures measure the time Open
 * took.
 */
#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "RecordingDesktop.h"
#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/MediaPlayer.h"
#include "platform/Panel.h"

namespace {

// The macro has to be a string literal, as it is joined to the slash by the compiler. The closing
// slash lets a bare file name be appended directly.
const AnsiString Films = KINOLO_TEST_FILMS "/";

// A form with a panel named as the player's display, like the viewer's, on the offscreen
// desktop; the player draws and sounds nowhere but does open, decode and time the film.
class MediaPlayerTest : public ::testing::Test {
protected:
    // The application receives argv, so program and argv are declared before it: members are
    // initialised in the order of their declaration.
    MediaPlayerTest() : application(1, argv, std::make_unique<RecordingDesktop>())
    {
        application.Initialize();
        form = std::make_unique<TForm>(&application, TFormLayout{.Name = "Form", .ClientWidth = 400, .ClientHeight = 300});
        panel = std::make_unique<TPanel>(form.get(), TPanelLayout{.Name = "Panel", .Width = 400, .Height = 300});
        // Display must equal the panel's Name above. The panel's 400 by 300 is then the rectangle
        // a film with a picture reports right after opening.
        player = std::make_unique<TMediaPlayer>(form.get(), TMediaPlayerLayout{.Name = "MP", .Visible = false, .Display = "Panel"});
        player->Outputs = TMediaOutputs::Null;
    }

    // Six letters and the terminating zero make seven characters. The array below ends in a null
    // pointer, as the argv of main does, and the count passed to the application leaves it out.
    char program[7] = "kinolo";
    char* argv[2] = {program, nullptr};
    TApplication application;
    // Destroyed in reverse order: the player and the panel go before the form they were given, and
    // the form before the application.
    std::unique_ptr<TForm> form;
    std::unique_ptr<TPanel> panel;
    std::unique_ptr<TMediaPlayer> player;
};

} // namespace

TEST_F(MediaPlayerTest, OpensPlaysAndStopsEveryKindOfFilm)
{
    // One player serves all four films, so each round after the first also shows that a closed
    // player can be opened again with another name.
    for (const char* name : {"quadrants.avi", "film.mpg", "film.wmv", "film.mp4"}) {
        SCOPED_TRACE(name);
        player->FileName = Films + name;
        ASSERT_NO_THROW(player->Open());
        EXPECT_EQ(player->Mode(), mpStopped);
        EXPECT_EQ(player->DisplayRect(), (TRect{0, 0, 400, 300}));

        // A rectangle far larger than the 400 by 300 panel is read back unchanged, not cut to the
        // panel.
        player->SetDisplayRect(TRect{0, 0, 1920, 1080});
        EXPECT_EQ(player->DisplayRect(), (TRect{0, 0, 1920, 1080}));

        player->Play();
        EXPECT_EQ(player->Mode(), mpPlaying);
        player->Stop();
        EXPECT_EQ(player->Mode(), mpStopped);

        player->Close();
        EXPECT_EQ(player->Mode(), mpNotReady);
        EXPECT_EQ(player->DisplayRect(), std::nullopt);
    }
}

TEST_F(MediaPlayerTest, WhatIsNoFilmFailsToOpenAndLeavesThePlayerClosed)
{
    const AnsiString cases[] = {
        Films + "garbage.avi",
        Films + "empty.avi",
        Films + "missing.avi",
        Films + "folder.avi",
        Films + "picture.wmv", // a still picture
        // Read as a protocol these would play a generated picture; as local files they do not exist.
        "lavfi://testsrc",
        "av://lavfi:testsrc",
    };
    // Nothing is closed between the rounds, so a failed Open must by itself leave the player fit
    // for the next name.
    for (const AnsiString& name : cases) {
        SCOPED_TRACE(name);
        player->FileName = name;
        EXPECT_THROW(player->Open(), EMCIDeviceError);
        EXPECT_EQ(player->Mode(), mpNotReady);
        EXPECT_EQ(player->DisplayRect(), std::nullopt);
        // Without an open film a rectangle is dropped silently, whereas Play throws.
        player->SetDisplayRect(TRect{0, 0, 640, 480});
        EXPECT_EQ(player->DisplayRect(), std::nullopt);
        EXPECT_THROW(player->Play(), EMCIDeviceError);
    }
}

TEST_F(MediaPlayerTest, TheDeviceErrorCarriesTheCoresText)
{
    player->FileName = Films + "garbage.avi";
    try {
        player->Open();
        // Reached only when Open returns normally.
        FAIL() << "garbage opened";
    } catch (const EMCIDeviceError& error) {
        EXPECT_FALSE(error.Message.empty());
    }
}

TEST_F(MediaPlayerTest, AFilmWithOnlySoundPlaysWithoutADisplayRectangle)
{
    player->FileName = Films + "sound-only.mp3";
    ASSERT_NO_THROW(player->Open());
    // Setting a rectangle is accepted while the film is open, but with no picture to place there
    // is still none to report.
    player->SetDisplayRect(TRect{0, 0, 1920, 1080});
    EXPECT_EQ(player->DisplayRect(), std::nullopt);
    player->Play();
    EXPECT_EQ(player->Mode(), mpPlaying);
}

TEST_F(MediaPlayerTest, AtTheEndTheFilmStopsByItself)
{
    player->FileName = Films + "short.avi";
    ASSERT_NO_THROW(player->Open());
    player->Play();
    // A film that never ends leaves the loop after ten seconds and fails the check on the mode,
    // instead of hanging the test run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (player->Mode() == mpPlaying && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(player->Mode(), mpStopped);
    // Still open, its last picture kept: the rectangle is still there.
    EXPECT_TRUE(player->DisplayRect().has_value());

    // Played again it starts from the beginning.
    player->Play();
    EXPECT_EQ(player->Mode(), mpPlaying);
}

TEST_F(MediaPlayerTest, AFilmWhosePictureCannotBeShownFailsToOpen)
{
    // Drawing on the screen with no screen to reach: the core loads the film, but its video
    // output cannot start. A silent black screen with sound would be the alternative.
    const AnsiString display = getenv("DISPLAY") != nullptr ? getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    player->Outputs = TMediaOutputs::Screen;
    player->FileName = Films + "quadrants.avi";
    EXPECT_THROW(player->Open(), EMCIDeviceError);
    EXPECT_EQ(player->Mode(), mpNotReady);
    if (!display.empty())
        setenv("DISPLAY", display.c_str(), 1);
}

TEST_F(MediaPlayerTest, AFilmWhosePictureNeverDecodesIsRefusedInSecondsAndOneDecodedLaterPlays)
{
    struct Case {
        const char* name;
        bool plays;
    };
    const Case cases[] = {
        {"sps-flipped.mp4", false},     {"sps-flipped.mkv", false},         {"avcc-zeroed.mp4", false},
        {"head-only.mkv", false},       {"clusters-zeroed.webm", false},    {"mp4-head-wmv-body.mp4", false},
        {"first-second-lost.mp4", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player->FileName = Films + c.name;
        const auto started = std::chrono::steady_clock::now();
        if (c.plays) {
            EXPECT_NO_THROW(player->Open());
            EXPECT_TRUE(player->DisplayRect().has_value());
        } else {
            // Caught by hand, not with EXPECT_THROW, because the start of the message matters too:
            // a refusal for another reason must not pass. ADD_FAILURE lets the remaining cases
            // run.
            try {
                player->Open();
                ADD_FAILURE() << "opened";
            } catch (const EMCIDeviceError& error) {
                EXPECT_TRUE(error.Message.starts_with("the picture could not be decoded")) << error.Message;
            }
            EXPECT_EQ(player->Mode(), mpNotReady);
        }
        // Well inside the bound for a film that never loads; generous for a loaded machine.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(6));
        // Also called after a refused Open, so Close has to accept a player that is not ready.
        player->Close();
    }
}

TEST_F(MediaPlayerTest, AFilmThatNeverLoadsFailsWithinTheBound)
{
    const AnsiString pipe = ::testing::TempDir() + "kinolo-pipe.avi";
    ::unlink(pipe.c_str());
    // Opening a named pipe for reading waits for a writer, and none ever comes here, so loading
    // cannot finish. The name is unlinked first because mkfifo fails on one that exists.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The wait of 1.5 seconds is checked against 5 seconds below, which leaves 3.5 seconds for a
    // slow machine.
    player->OpenTimeout = std::chrono::milliseconds(1500);
    player->FileName = pipe;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(player->Open(), EMCIDeviceError);
    EXPECT_EQ(player->Mode(), mpNotReady);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    ::unlink(pipe.c_str());
}
