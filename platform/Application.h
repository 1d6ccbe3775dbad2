#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/Desktop.h"
#include "platform/Exception.h"
#include "platform/FormHost.h"
#include "platform/Types.h"

class TForm;
class TScreen;

// Message box flags, in the values the callers write (the Windows headers define the same ones).
#ifndef MB_OK
inline constexpr int MB_OK = 0x00;
inline constexpr int MB_ICONERROR = 0x10;
inline constexpr int MB_ICONQUESTION = 0x20;
inline constexpr int MB_ICONWARNING = 0x30;
inline constexpr int MB_ICONINFORMATION = 0x40;
inline constexpr int IDOK = 1;
#endif

// The application object: the title, the forms, the event loop, the boxes and the report of
// errors that escape an event handler. One exists per program, reached through the global
// Application; it records the command line for ParamStr.
class TApplication : public TFormHost {
public:
    // The command line as the system hands it over; argument 0 is replaced by the full path of
    // the running program file. The desktop defaults to the platform's own at Initialize.
    TApplication(int argc, char* argv[], std::unique_ptr<TDesktop> desktop = nullptr);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    void Initialize();

    const AnsiString& Title() const { return title; }
    // Labels the program on the desktop and captions the exception report.
    void SetTitle(const AnsiString& newTitle);

    // Creates a form owned by the application; the first one becomes the main form, and closing
    // it ends the program.
    template <class TFormClass>
    void CreateForm(TFormClass*& reference)
    {
        auto form = std::make_unique<TFormClass>(this);
        reference = form.get();
        AdoptForm(std::move(form), [&reference] { reference = nullptr; });
    }
    TForm* MainForm() const { return mainForm; }

    // Shows the main form (its show event runs first) and dispatches events until Terminate.
    void Run();
    // Asks the event loop to end once the running handler has returned.
    void Terminate();
    bool Terminated() const { return terminated; }

    // A modal box; a null caption leaves the caption to the desktop. Returns the button pressed.
    int MessageBox(const char* text, const char* caption, int flags);
    // The standard exception report: error icon, captioned with the title.
    void ShowException(const Exception& exception);
    // Runs one event handler for the event loop: an Exception that escapes it is reported and
    // the loop carries on. Nothing unwinds through the toolkit: any other error ends the program.
    void Dispatch(const std::function<void()>& handler) override;
    // The main form's closing terminates.
    bool FormClosed(const TForm& form) override;

    TDesktop& Desktop() override { return *desktop; }
    bool Ending() const override { return ending; }

private:
    void AdoptForm(std::unique_ptr<TForm> form, std::function<void()> forget);
    // Records the arguments for ParamStr, argument 0 replaced by the running program file.
    void TakeCommandLine(std::vector<AnsiString> arguments);
    // Forms go first at shutdown, their media players stopping and closing while the window
    // system is still there; then the screen object and the desktop. The toolkit goes last.
    void ShutDown();

    struct Toolkit;
    std::unique_ptr<TDesktop> desktop;
    std::unique_ptr<Toolkit> toolkit;
    std::unique_ptr<TScreen> screen;
    AnsiString title;
    std::vector<std::pair<std::unique_ptr<TForm>, std::function<void()>>> forms;
    TForm* mainForm = nullptr;
    bool terminated = false;
    bool ending = false;
};

extern TApplication* Application;
