/*
 * Runs a real form inside a real application object, with only the desktop replaced by a recording
 * one, and checks closing, error reports, keys, sizing, the pointer and message boxes. The fixture
 * builds application and form anew for each test. Tests then drive the form through its own
 * methods or through its native widget, and read the results from the form's counters and the
 * desktop's records.
 */
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "RecordingDesktop.h"
#include "platform/Application.h"
#include "platform/Cursor.h"
#include "platform/Form.h"
#include "platform/qt/Native.h"
#include "platform/Panel.h"
#include "platform/Screen.h"

namespace {

// A borderless form that sizes itself to its one panel and counts what its handlers receive.
class TestForm : public TForm {
public:
    explicit TestForm(TApplication* owner)
        : TForm(owner, TFormLayout{.Name = "Form", .BorderStyle = bsNone, .AutoSize = true, .Position = poDefault,
                                   .ClientWidth = 472, .ClientHeight = 311, .KeyPreview = true}),
          Panel(this, TPanelLayout{.Name = "Panel", .Width = 472, .Height = 311, .BevelOuter = bvNone})
    {
        OnCloseQuery = [this](TObject*, bool&) { ++closeQueries; };
        OnClose = [this](TObject*) { ++closes; };
        // The key is recorded before it is cleared, so a consumed 'x' still shows up in keys.
        OnKeyPress = [this](TObject*, char& key) {
            keys.push_back(key);
            if (key == 'x')
                key = 0;
        };
    }
    TPanel Panel;
    int closeQueries = 0;
    int closes = 0;
    std::vector<char> keys;
};

class FormTest : public ::testing::Test {
protected:
    FormTest() : application(1, argv, MakeDesktop())
    {
        application.Initialize();
        application.SetTitle("Kinolo");
        application.CreateForm(form);
    }
    // Called while application is being constructed. It keeps a plain pointer to the desktop,
    // whose ownership goes to the application.
    std::unique_ptr<TDesktop> MakeDesktop()
    {
        auto made = std::make_unique<RecordingDesktop>();
        desktop = made.get();
        return made;
    }
    // Returns whether the form consumed the key, as seen in the event's accepted flag.
    bool SendKey(int key, const QString& text)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(NativeWidget(*form), &press);
        return press.isAccepted();
    }

    char program[7] = "kinolo";
    char* argv[2] = {program, nullptr};
    // Must stay declared above application: members are initialised in order of declaration, so
    // further down the nullptr would overwrite the pointer that MakeDesktop stored.
    RecordingDesktop* desktop = nullptr;
    TApplication application;
    TestForm* form = nullptr;
};

} // namespace

TEST_F(FormTest, ACloseDuringTheShowEventEndsTheRunWithoutEnteringTheLoop)
{
    form->OnShow = [this](TObject*) { form->Close(); };
    application.Run(); // would wait for events forever if it entered the loop
    EXPECT_TRUE(application.Terminated());
    EXPECT_EQ(form->closeQueries, 1);
    EXPECT_EQ(form->closes, 1);
    EXPECT_FALSE(form->Visible());
}

TEST_F(FormTest, AnExceptionEscapingAHandlerIsReportedAndTheLoopGoesOn)
{
    form->OnShow = [](TObject*) { throw Exception("Het filmpje is zoek"); };
    // Both timers are set before Run and fire once the loop is running. The close comes from the
    // second, so Run returns only if the loop survived the exception from the first.
    QTimer::singleShot(0, [this] { application.Dispatch([] { throw Exception("Tweede fout!"); }); });
    QTimer::singleShot(0, [this] { form->Close(); });
    application.Run();

    ASSERT_EQ(desktop->boxes.size(), 2u);
    // The report adds a full stop to a message without end punctuation; "Tweede fout!" below stays
    // as it is.
    EXPECT_EQ(desktop->boxes[0].Text, "Het filmpje is zoek.");
    EXPECT_EQ(desktop->boxes[0].Caption, "Kinolo");
    EXPECT_EQ(desktop->boxes[0].Icon, TMessageIcon::Error);
    EXPECT_EQ(desktop->boxes[1].Text, "Tweede fout!");
    EXPECT_EQ(form->closes, 1);
}

TEST_F(FormTest, TheWindowSystemsCloseCommandTakesTheCloseQueryOnce)
{
    form->Show();
    NativeWidget(*form)->close();
    // The second close must not ask again, so the count stays at 1.
    NativeWidget(*form)->close();
    EXPECT_EQ(form->closeQueries, 1);
    EXPECT_TRUE(application.Terminated());
}

TEST_F(FormTest, CharacterKeysReachTheKeyPressHandler)
{
    form->Show();
    // The handler leaves 'a' alone, so the event stays unaccepted; for 'x' it sets the key to 0,
    // which marks the event as accepted.
    EXPECT_FALSE(SendKey(Qt::Key_A, "a"));
    EXPECT_TRUE(SendKey(Qt::Key_X, "x")); // the handler consumed it
    SendKey(Qt::Key_Escape, QString(QChar(27)));
    SendKey(Qt::Key_Left, QString()); // not a character key
    EXPECT_EQ(form->keys, (std::vector<char>{'a', 'x', 27}));

    form->Close();
    SendKey(Qt::Key_Escape, QString(QChar(27)));
    EXPECT_EQ(form->keys.size(), 3u) << "a closed window takes no more keys";
}

TEST_F(FormTest, TheWindowFollowsThePanelAndCoversTheScreenAtItsSize)
{
    EXPECT_EQ(form->Width(), 472);
    EXPECT_EQ(form->Height(), 311);

    form->Panel.SetWidth(Screen->Width());
    form->Panel.SetHeight(Screen->Height());
    EXPECT_EQ(form->Width(), Screen->Width());
    EXPECT_EQ(form->Height(), Screen->Height());

    form->Panel.SetLeft(40); // pulled back to the client origin
    EXPECT_EQ(form->Panel.Left(), 0);
    EXPECT_EQ(form->Width(), Screen->Width());

    form->Show();
    // Nothing asked for full screen: the form gets it from having the screen's size when shown.
    EXPECT_TRUE(NativeWidget(*form)->isFullScreen());
    EXPECT_EQ(NativeWidget(*form)->geometry().topLeft(), QPoint(0, 0));
}

TEST_F(FormTest, ThePointerIsBlankWhileTheCounterIsBelowZero)
{
    // The steps build on each other from a counter at zero: two hides reach -2, and the pointer
    // stays blank until the second show brings the count back to 0.
    const std::pair<bool, int> steps[] = {{false, -1}, {false, -2}, {true, -1}, {true, 0}, {true, 1}, {false, 0}};
    for (const auto& [show, count] : steps) {
        EXPECT_EQ(ShowCursor(show), count);
        EXPECT_EQ(desktop->pointerBlank, count < 0) << "count " << count;
    }
}

TEST_F(FormTest, MessageBoxesTakeIconAndCaptionFromTheirFlags)
{
    // A null caption gives an empty one, not the application's title.
    application.MessageBox("Let op\r\nNu", nullptr, MB_OK | MB_ICONWARNING);
    application.MessageBox("Fout", "Titel", MB_OK | MB_ICONERROR);
    ASSERT_EQ(desktop->boxes.size(), 2u);
    EXPECT_EQ(desktop->boxes[0].Text, "Let op\r\nNu");
    EXPECT_EQ(desktop->boxes[0].Caption, "");
    EXPECT_EQ(desktop->boxes[0].Icon, TMessageIcon::Warning);
    EXPECT_EQ(desktop->boxes[1].Caption, "Titel");
    EXPECT_EQ(desktop->boxes[1].Icon, TMessageIcon::Error);
}
