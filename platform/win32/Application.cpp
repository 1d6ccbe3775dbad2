#include "platform/Application.h"

#include "platform/Form.h"
#include "platform/Runtime.h"
#include "platform/Screen.h"
#include "platform/win32/Native.h"
#include "platform/win32/WideText.h"

// Nothing of its own on Windows (each component registers the window class it uses): it only
// marks the application as initialised.
struct TApplication::Toolkit {};

// The arguments the system passed are not used: the raw wide command line is split the runtime's
// way, so a name in any script arrives whole, and argument 0 is the running program file.
TApplication::TApplication(int /*argc*/, char* /*argv*/[], std::unique_ptr<TDesktop> desktopOverride)
    : desktop(std::move(desktopOverride))
{
    TakeCommandLine(SplitCommandLine(FromWide(GetCommandLineW())));
}

TApplication::~TApplication()
{
    ShutDown();
    toolkit.reset();
    Application = nullptr;
}

void TApplication::Initialize()
{
    if (toolkit)
        return;
    toolkit = std::make_unique<Toolkit>();
    if (!desktop)
        desktop = MakePlatformDesktop();
    screen = std::make_unique<TScreen>(*desktop);
    Screen = screen.get();
}

void TApplication::SetTitle(const AnsiString& newTitle) { title = newTitle; }

void TApplication::Run()
{
    if (mainForm == nullptr || terminated)
        return;
    mainForm->Show();
    // A close during the show event has already asked to terminate: there is no loop to enter.
    MSG message;
    while (!terminated && GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        // Character keys reach the form of the window they were typed into first.
        if (message.message == WM_CHAR && NativeAccess::PreviewKey(message.hwnd, static_cast<wchar_t>(message.wParam)))
            continue;
        DispatchMessageW(&message);
    }
}

void TApplication::Terminate()
{
    terminated = true;
    PostQuitMessage(0);
}
