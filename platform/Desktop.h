#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/MessageText.h"
#include "platform/Types.h"

enum class TMessageIcon { None, Error, Question, Warning, Information };

// What an open-file dialog asks the person.
struct TOpenFileRequest {
    AnsiString Title;
    AnsiString InitialDir;
    std::vector<TFilterEntry> Filters;
    int FilterIndex = 1; // 1-based, as the stored layouts count
    bool Sizable = true;
};

// The parts of the desktop that talk to a person: boxes, the open-file dialog and the pointer
// image. The program runs on the platform's own desktop; tests put in their own to answer and to
// record.
class TDesktop {
public:
    virtual ~TDesktop() = default;

    // Modal; returns when the person has dismissed the box. An empty caption leaves the caption to
    // the desktop.
    virtual void ShowMessageBox(const AnsiString& text, const AnsiString& caption, TMessageIcon icon) = 0;
    // Modal; the chosen or typed path, or nothing when the person cancels.
    virtual std::optional<AnsiString> RunOpenDialog(const TOpenFileRequest& request) = 0;
    // Blank or restore the pointer over every window of the program.
    virtual void SetPointerBlank(bool blank) = 0;
};

// The desktop of the platform this program was built for.
std::unique_ptr<TDesktop> MakePlatformDesktop();
