#pragma once

#include <deque>
#include <optional>
#include <vector>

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
