/*
 * Logs message boxes and dialog requests in call order, and takes the dialog's answers from the
 * front of a queue, one per call.
 */
#include "RecordingDesktop.h"

void RecordingDesktop::ShowMessageBox(const AnsiString& text, const AnsiString& caption, TMessageIcon icon)
{
    boxes.push_back({text, caption, icon});
}

std::optional<AnsiString> RecordingDesktop::RunOpenDialog(const TOpenFileRequest& request)
{
    dialogs.push_back(request);
    if (dialogAnswers.empty())
        return std::nullopt;
    std::optional<AnsiString> answer = dialogAnswers.front();
    dialogAnswers.pop_front();
    return answer;
}
