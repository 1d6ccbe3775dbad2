/*
 * Owns the forms, the screen object and the desktop, and ties their lifetimes together. Handlers
 * run through Dispatch, which turns an escaping Exception into a message box on the desktop. The
 * first form adopted becomes the main form, and its closing requests termination.
 */
#include "platform/Application.h"

#include "platform/Form.h"
#include "platform/Runtime.h"
#include "platform/Screen.h"

TApplication* Application = nullptr;

void TApplication::TakeCommandLine(std::vector<AnsiString> arguments)
{
    const AnsiString programFile = RunningProgramFile();
    if (arguments.empty())
        arguments.push_back(programFile);
    else if (!programFile.empty())
        arguments.front() = programFile;
    RecordCommandLine(std::move(arguments));
    Application = this;
}

void TApplication::ShutDown()
{
    // Last created goes first. The forget callback clears the caller's pointer before pop_back
    // destroys the form, so that pointer never dangles.
    while (!forms.empty()) {
        forms.back().second();
        forms.pop_back();
    }
    mainForm = nullptr;
    // The global is cleared before its object dies, and the desktop outlives the screen object,
    // which holds a reference to it.
    Screen = nullptr;
    screen.reset();
    desktop.reset();
}

bool TApplication::FormClosed(const TForm& form)
{
    if (&form != mainForm)
        return false;
    Terminate();
    return true;
}

void TApplication::AdoptForm(std::unique_ptr<TForm> form, std::function<void()> forget)
{
    if (mainForm == nullptr)
        mainForm = form.get();
    forms.emplace_back(std::move(form), std::move(forget));
}

int TApplication::MessageBox(const char* text, const char* caption, int flags)
{
    TMessageIcon icon = TMessageIcon::None;
    // Only the icon bits count: 0x31 & 0xF0 gives 0x30, the warning icon.
    switch (flags & 0xF0) {
    case MB_ICONERROR: icon = TMessageIcon::Error; break;
    case MB_ICONQUESTION: icon = TMessageIcon::Question; break;
    case MB_ICONWARNING: icon = TMessageIcon::Warning; break;
    case MB_ICONINFORMATION: icon = TMessageIcon::Information; break;
    default: break;
    }
    desktop->ShowMessageBox(text != nullptr ? text : "", caption != nullptr ? caption : "", icon);
    return IDOK;
}

void TApplication::ShowException(const Exception& exception)
{
    desktop->ShowMessageBox(ExceptionReportText(exception.Message), title, TMessageIcon::Error);
}

void TApplication::Dispatch(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const Exception& exception) {
        ShowException(exception);
    } catch (...) {
        std::terminate();
    }
}
