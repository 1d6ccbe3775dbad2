/*
 * Starts the viewer's main form on a recording desktop and checks what a user would meet: a
 * playing film or one warning, the pointer, the window's size and the close. The Viewer helper
 * builds the command line, the application and the form, and Show then runs the whole start, so
 * the outcome is known when it returns. The form, application and screen are reached through
 * globals, so a test keeps only one Viewer alive at a time. Keys and the close query are passed
 * straight to the form's handlers, without an event loop.
 */
#include <chrono>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>

#include "RecordingDesktop.h"
#include "platform/Runtime.h"
#include "platform/Screen.h"
#include "viewer/Mainform.h"

namespace {

// Must be an absolute path, because several cases pass it as a full path and expect it back
// unchanged in the warning.
const AnsiString FilmsFolder = KINOLO_TEST_FILMS "/";
// The tail shared by the warnings. The desktop records the text as the viewer passes it, so the
// carriage return is still there.
const AnsiString Closing = "...\r\nKinolo wordt nu gesloten...";

// The viewer on the offscreen desktop, started with the given arguments after the program's
// name. The test binary's folder is the program's folder, and the films lie in films/ beside it.
class Viewer {
public:
    // The parameter has the member's name and is empty once moved from. The body therefore goes
    // through this->arguments, whose strings argv points into.
    explicit Viewer(std::vector<AnsiString> arguments, std::deque<std::optional<AnsiString>> dialogAnswers = {})
        : arguments(std::move(arguments))
    {
        argv.push_back(program.data());
        for (AnsiString& argument : this->arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        auto recording = std::make_unique<RecordingDesktop>();
        // The answers are filled in and the raw pointer is taken before the desktop is handed to
        // the application. From then on the pointer is borrowed and valid only while the
        // application keeps the desktop.
        recording->dialogAnswers = std::move(dialogAnswers);
        desktop = recording.get();
        application = std::make_unique<TApplication>(static_cast<int>(argv.size() - 1), argv.data(), std::move(recording));
        Application->Initialize();
        Application->SetTitle("Kinolo");
        Application->CreateForm(fMain);
        // Set before Show, which already opens and plays the film.
        fMain->MP->Outputs = TMediaOutputs::Null;
        // Counts the closes, so a test can tell one from none or two. The handler holds this, so
        // the Viewer must stay where it was constructed.
        fMain->OnClose = [this](TObject*) { ++closes; };
    }

    // The show event, as the event loop raises it before the window appears.
    void Show() { fMain->Show(); }

    // Ends in a slash, because the expected texts put the argument directly behind it.
    static AnsiString AppPath() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/"; }

    // The name, the arguments and argv are declared before the application and so are destroyed
    // after it, which keeps the pointers it was given valid for its whole life.
    AnsiString program = "kinolo";
    std::vector<AnsiString> arguments;
    std::vector<char*> argv;
    RecordingDesktop* desktop = nullptr;
    std::unique_ptr<TApplication> application;
    int closes = 0;
};

struct ShowCase {
    const char* what;
    std::vector<AnsiString> arguments;
    // One answer for each dialog: a path is the choice made, nullopt a cancel. It stays empty
    // where an argument is given and no dialog may appear.
    std::deque<std::optional<AnsiString>> dialogAnswers;
    AnsiString expectedBox; // empty: the film plays
};

} // namespace

TEST(ViewerShow, EachStartEitherPlaysOrShowsItsOneWarningAndCloses)
{
    const AnsiString app = Viewer::AppPath();
    // An argument is first looked for behind the program's folder, then, if it is a full path, as
    // it stands. With nothing at either place the warning names the full path as given, any other
    // name with the folder in front. "/films/quadrants.avi" plays because the doubled slash after
    // joining counts as one. A name typed in the dialog gets the warning of a failed open even
    // when nothing is there.
    const ShowCase cases[] = {
        {"a film beside the program", {"films/quadrants.avi"}, {}, ""},
        {"further arguments are ignored", {"films/quadrants.avi", "films/garbage.avi"}, {}, ""},
        {"a film with only sound", {"films/sound-only.mp3"}, {}, ""},
        {"a name that names nothing", {"films/nope.avi"}, {}, "'" + app + "films/nope.avi' is niet gevonden" + Closing},
        {"a folder named like a film", {"films/folder.avi"}, {}, "'" + app + "films/folder.avi' is niet gevonden" + Closing},
        {"a leading separator stays in the program's folder", {"/films/quadrants.avi"}, {}, ""},
        {"a full path that names nothing beside the program", {FilmsFolder + "quadrants.avi"}, {}, ""},
        {"a full path with spaces and UTF-8", {FilmsFolder + "mijn \xc4\xb3sbeer.avi"}, {}, ""},
        {"a full path to nothing is named as given", {"/nergens/film.avi"}, {}, "'/nergens/film.avi' is niet gevonden" + Closing},
        {"a full path to a folder", {FilmsFolder + "folder.avi"}, {}, "'" + FilmsFolder + "folder.avi' is niet gevonden" + Closing},
        {"a file URL is a name in the program's folder",
         {"file://" + FilmsFolder + "quadrants.avi"}, {}, "'" + app + "file://" + FilmsFolder + "quadrants.avi' is niet gevonden" + Closing},
        {"a web URL is a name in the program's folder",
         {"http://127.0.0.1/film.avi"}, {}, "'" + app + "http://127.0.0.1/film.avi' is niet gevonden" + Closing},
        {"a full path to garbage", {FilmsFolder + "garbage.avi"}, {}, "'" + FilmsFolder + "garbage.avi' kan niet worden geopend" + Closing},
        {"an empty first argument names the folder", {""}, {}, "'" + app + "' is niet gevonden" + Closing},
        {"garbage named like a film", {"films/garbage.avi"}, {}, "'" + app + "films/garbage.avi' kan niet worden geopend" + Closing},
        {"an empty file", {"films/empty.avi"}, {}, "'" + app + "films/empty.avi' kan niet worden geopend" + Closing},
        {"the dialog cancelled", {}, {std::nullopt}, "Geen filmpje gekozen" + Closing},
        {"a film chosen in the dialog", {}, {FilmsFolder + "film.wmv"}, ""},
        {"a typed name that names nothing", {}, {"/nergens/getypt.avi"}, "'/nergens/getypt.avi' kan niet worden geopend" + Closing},
    };
    for (const ShowCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew in each round and destroyed at its end, so no window, cursor count or
        // recorded box carries over to the next case.
        Viewer viewer(c.arguments, c.dialogAnswers);
        viewer.Show();
        const bool plays = c.expectedBox.empty();
        if (plays) {
            // The text behind << is evaluated only when the check fails, so front() is never
            // called on an empty list.
            EXPECT_TRUE(viewer.desktop->boxes.empty()) << viewer.desktop->boxes.front().Text;
            EXPECT_EQ(fMain->MP->Mode(), mpPlaying);
            EXPECT_EQ(viewer.closes, 0);
            // One step below zero hides the pointer, as pointerBlank confirms.
            EXPECT_EQ(Screen->CursorCount(), -1);
            EXPECT_TRUE(viewer.desktop->pointerBlank);
            EXPECT_TRUE(fMain->Visible());
        } else {
            // Must be an ASSERT, since the next lines index the first box. A failure here ends the
            // whole test, not just this round.
            ASSERT_EQ(viewer.desktop->boxes.size(), 1u);
            EXPECT_EQ(viewer.desktop->boxes[0].Text, c.expectedBox);
            // The caption stays empty although the application has a title.
            EXPECT_EQ(viewer.desktop->boxes[0].Caption, "");
            EXPECT_EQ(viewer.desktop->boxes[0].Icon, TMessageIcon::Warning);
            EXPECT_NE(fMain->MP->Mode(), mpPlaying);
            EXPECT_EQ(viewer.closes, 1);
            EXPECT_TRUE(Application->Terminated());
            // The close query's step up came before the show event's step down.
            EXPECT_EQ(Screen->CursorCount(), 0);
            EXPECT_FALSE(viewer.desktop->pointerBlank);
            EXPECT_FALSE(fMain->Visible());
        }
        // The dialog depends on the number of arguments, not on their content: the single empty
        // argument shows none.
        EXPECT_EQ(viewer.desktop->dialogs.size(), c.arguments.empty() ? 1u : 0u);
    }
}

// A name that works today keeps working the same: the program's folder is looked in first, also
// for a name that is a full path elsewhere too.
TEST(ViewerShow, ANameBesideTheProgramWinsOverTheSameFullPath)
{
    const std::filesystem::path elsewhere = std::filesystem::temp_directory_path() / ("kinolo-both-" + std::to_string(::getpid()));
    // The full path is rebuilt under the program's folder without its root: /tmp/kinolo-both-7
    // becomes tmp/kinolo-both-7 behind AppPath.
    const std::filesystem::path beside = std::filesystem::path(Viewer::AppPath() + elsewhere.relative_path().string());
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directories(beside);
    // Garbage at the full path and a real film beside the program: playing proves which of the two
    // was opened, as the other choice would show a warning.
    std::filesystem::copy_file(FilmsFolder + "garbage.avi", elsewhere / "film.avi");
    std::filesystem::copy_file(FilmsFolder + "quadrants.avi", beside / "film.avi");

    Viewer viewer({(elsewhere / "film.avi").string()});
    viewer.Show();
    EXPECT_TRUE(viewer.desktop->boxes.empty()) << viewer.desktop->boxes.front().Text;
    // AppPath ends in a slash and the argument begins with one, so the name holds two in a row. It
    // is joined as text and not tidied.
    EXPECT_EQ(fMain->MP->FileName, Viewer::AppPath() + (elsewhere / "film.avi").string());
    EXPECT_EQ(fMain->MP->Mode(), mpPlaying);

    std::filesystem::remove_all(elsewhere);
    // Removes the mirrored tree from its first folder down, tmp in the example above. Removing
    // only the innermost folder would leave its parents beside the program.
    std::filesystem::remove_all(std::filesystem::path(Viewer::AppPath()) / *elsewhere.relative_path().begin());
}

TEST(ViewerShow, TheDialogOpensInTheProgramsFolderWithTheFilmKinds)
{
    // The cancel ends the start at once, and the request is recorded all the same.
    Viewer viewer({}, {std::nullopt});
    viewer.Show();
    ASSERT_EQ(viewer.desktop->dialogs.size(), 1u);
    const TOpenFileRequest& dialog = viewer.desktop->dialogs[0];
    EXPECT_EQ(dialog.Title, "Kies een filmpje...");
    EXPECT_EQ(dialog.InitialDir, Viewer::AppPath());
    EXPECT_EQ(dialog.Filters, (std::vector<TFilterEntry>{{"WMV", {"*.wmv"}}, {"MPG", {"*.mpg"}}, {"AVI", {"*.avi"}}}));
    EXPECT_EQ(dialog.FilterIndex, 1);
}

TEST(ViewerShow, AFilmIsStretchedOverTheWholeScreen)
{
    Viewer viewer({"films/quadrants.avi"});
    viewer.Show();
    // The rectangle, the panel and the form are checked separately, because each has its own size
    // and one left small would cut or misplace the picture.
    EXPECT_EQ(fMain->MP->DisplayRect(), (TRect{0, 0, Screen->Width(), Screen->Height()}));
    EXPECT_EQ(fMain->Panel->Width(), Screen->Width());
    EXPECT_EQ(fMain->Panel->Height(), Screen->Height());
    EXPECT_EQ(fMain->Panel->Left(), 0);
    EXPECT_EQ(fMain->Panel->Top(), 0);
    EXPECT_EQ(fMain->Width(), Screen->Width());
    EXPECT_EQ(fMain->Height(), Screen->Height());
}

TEST(ViewerShow, WithOnlySoundThePanelKeepsItsSizeOnAWindowOverTheWholeScreen)
{
    Viewer viewer({"films/sound-only.mp3"});
    viewer.Show();
    // The size the panel has before a film is fitted. With no display rectangle there is nothing
    // to fit it to, so only the form grows.
    EXPECT_EQ(fMain->Panel->Width(), 472);
    EXPECT_EQ(fMain->Panel->Height(), 311);
    // Black all over, not a small black rectangle with the desktop around it.
    EXPECT_EQ(fMain->Width(), Screen->Width());
    EXPECT_EQ(fMain->Height(), Screen->Height());
}

TEST(ViewerKeys, EscStopsThePlayingFilmAndClosesOnce)
{
    Viewer viewer({"films/quadrants.avi"});
    viewer.Show();
    // 27 is the Esc character. The handler takes the key by reference and sets it to 0 to mark it
    // as used up.
    char key = 27;
    fMain->FormKeyPress(fMain, key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(fMain->MP->Mode(), mpStopped);
    EXPECT_EQ(viewer.closes, 1);
    EXPECT_TRUE(Application->Terminated());
    // The show event took the count to -1 and the close query adds the one step back. A second
    // close query would make it 1.
    EXPECT_EQ(Screen->CursorCount(), 0);
    EXPECT_FALSE(viewer.desktop->pointerBlank);
}

TEST(ViewerKeys, OtherKeysDoNothing)
{
    Viewer viewer({"films/quadrants.avi"});
    viewer.Show();
    for (char pressed : {'a', ' ', '\r', 'q', '\x03', '\x7f'}) {
        // A fresh copy for each key, since the handler could write to it. An unchanged value shows
        // the key was not taken.
        char key = pressed;
        fMain->FormKeyPress(fMain, key);
        EXPECT_EQ(key, pressed);
    }
    EXPECT_EQ(fMain->MP->Mode(), mpPlaying);
    EXPECT_EQ(viewer.closes, 0);
    EXPECT_EQ(Screen->CursorCount(), -1);
}

TEST(ViewerKeys, EscAfterTheFilmHasEndedOnlyCloses)
{
    Viewer viewer({"films/short.avi"});
    viewer.Show();
    // Ten seconds at most, so a film that does not end fails the ASSERT below instead of blocking
    // the run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (fMain->MP->Mode() == mpPlaying && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(fMain->MP->Mode(), mpStopped);
    EXPECT_EQ(viewer.closes, 0) << "the window stays open after the end";

    char key = 27;
    fMain->FormKeyPress(fMain, key);
    // Stopping a film that has already stopped must not get in the way: the close still comes, and
    // just once.
    EXPECT_EQ(viewer.closes, 1);
    EXPECT_EQ(Screen->CursorCount(), 0);
}

TEST(ViewerClose, TheCloseQueryBringsThePointerBackAndNeverRefuses)
{
    Viewer viewer({"films/quadrants.avi"});
    viewer.Show();
    bool canClose = true;
    // Called on its own, without a close, so the checks below see only what the query itself does:
    // the count goes from -1 to 0 and canClose keeps the true it came with.
    fMain->FormCloseQuery(fMain, canClose);
    EXPECT_TRUE(canClose);
    EXPECT_EQ(Screen->CursorCount(), 0);
    EXPECT_FALSE(viewer.desktop->pointerBlank);
}
