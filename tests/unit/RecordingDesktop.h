#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "platform/Application.h"
#include "platform/Desktop.h"

// A desktop that answers the open-file dialog from a script and records what the person would
// have seen: each box, each dialog and the pointer image.
class RecordingDesktop : public TDesktop {
public:
    struct Box {
        AnsiString Text;
        AnsiString Caption;
        TMessageIcon Icon;
    };

    void ShowMessageBox(const AnsiString& text, const AnsiString& caption, TMessageIcon icon) override;
    std::optional<AnsiString> RunOpenDialog(const TOpenFileRequest& request) override;
    void SetPointerBlank(bool blank) override { pointerBlank = blank; }

    // What the dialog answers, in turn; with nothing left it is cancelled.
    std::deque<std::optional<AnsiString>> dialogAnswers;

    std::vector<Box> boxes;
    std::vector<TOpenFileRequest> dialogs;
    bool pointerBlank = false;
};

// A test's program: the application object titled "Kinolo", initialised on a recording desktop.
class RecordingProgram {
public:
    RecordingProgram() : application(1, argv, std::make_unique<RecordingDesktop>())
    {
        application.Initialize();
        application.SetTitle("Kinolo");
    }
    RecordingDesktop& Seen() { return static_cast<RecordingDesktop&>(application.Desktop()); }

private:
    char name[7] = "kinolo";
    char* argv[2] = {name, nullptr};

public:
    TApplication application;
};
