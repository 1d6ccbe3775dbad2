#include "platform/Application.h"

#include "platform/Form.h"
#include "platform/Runtime.h"
#include "platform/Screen.h"
#include "platform/win32/End.h"
#include "platform/win32/Native.h"
#include "platform/win32/Picture.h"
#include "platform/win32/WideText.h"

// Nothing of the window system's (each component registers the window class it uses): it marks
// the application as initialised, and whether it has run the program's own event loop.
struct TApplication::Toolkit {
    bool ranTheLoop = false;
};

namespace {

// Once the program's main window has closed, the process ends within this time, whatever its
// devices and their libraries do.
constexpr DWORD EndBoundMs = 1000;

} // namespace

// The arguments the system passed are not used: the raw wide command line is split the runtime's
// way, so a name in any script arrives whole, and argument 0 is the running program file.
TApplication::TApplication(int /*argc*/, char* /*argv*/[], std::unique_ptr<TDesktop> desktopOverride)
    : desktop(std::move(desktopOverride))
{
    TakeCommandLine(SplitCommandLine(FromWide(GetCommandLineW())));
}

// The program's own run ends here: its forms and their devices are closed within the end's bound,
// and the process ends. An application that never ran the loop (a test's) is only destroyed.
TApplication::~TApplication()
{
    const bool programEnds = toolkit && toolkit->ranTheLoop;
    ending = programEnds;
    const auto teardown = [this] {
        ShutDown();
        toolkit.reset();
        Application = nullptr;
    };
    if (programEnds)
        TearDownAndEnd(teardown, EndBoundMs);
    teardown();
}

void TApplication::Initialize()
{
    if (toolkit)
        return;
    toolkit = std::make_unique<Toolkit>();
    if (!desktop) {
        desktop = MakePlatformDesktop();
        // The film's graphics device takes long to make (150-300 ms under Wine): it is made from
        // the program's first moment on, while its window is made. A test's own desktop needs none.
        Picture::Prepare();
    }
    screen = std::make_unique<TScreen>(*desktop);
    Screen = screen.get();
}

void TApplication::SetTitle(const AnsiString& newTitle) { title = newTitle; }

void TApplication::Run()
{
    if (mainForm == nullptr || terminated)
        return;
    if (toolkit) {
        toolkit->ranTheLoop = true;
        EndOnAnUnhandledException();
    }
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
