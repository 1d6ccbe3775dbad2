#include "platform/Application.h"

#include <array>
#include <clocale>
#include <csignal>

#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QSocketNotifier>

#include "platform/Form.h"
#include "platform/Runtime.h"
#include "platform/Screen.h"
#include "platform/qt/Bounded.h"
#include "platform/qt/ScreenSaver.h"

namespace {

// The same bound as for the media core's stop: a sound teardown takes milliseconds.
constexpr std::chrono::milliseconds ToolkitTeardownBound{2000};

// SIGTERM (a desktop ending its session) and SIGINT (Ctrl+C in a terminal) ask the program to end
// the way the window system's close command does. They are blocked before Qt starts any thread,
// so none of them dies of one, and read on the event loop through a signal descriptor.
sigset_t EndRequestSignals()
{
    sigset_t requests;
    sigemptyset(&requests);
    sigaddset(&requests, SIGTERM);
    sigaddset(&requests, SIGINT);
    return requests;
}

class EndRequests {
public:
    explicit EndRequests(std::function<void()> onRequest)
        : descriptor(signalfd(-1, &requests, SFD_NONBLOCK | SFD_CLOEXEC)), notifier(descriptor, QSocketNotifier::Read)
    {
        QObject::connect(&notifier, &QSocketNotifier::activated, [this, onRequest] {
            signalfd_siginfo received;
            while (::read(descriptor, &received, sizeof received) == static_cast<ssize_t>(sizeof received)) {
            }
            onRequest();
        });
    }
    ~EndRequests() { ::close(descriptor); }
    EndRequests(const EndRequests&) = delete;
    EndRequests& operator=(const EndRequests&) = delete;

private:
    const sigset_t requests = EndRequestSignals();
    int descriptor;
    QSocketNotifier notifier;
};

} // namespace

struct TApplication::Toolkit {
    // Qt is given the program's name alone, so that no film name is ever read as a Qt option
    // (a film called "-platform" or "-display" stays a film).
    Toolkit(const AnsiString& programName, std::function<void()> onEndRequest)
        : name(programName), argv{name.data(), nullptr}, app(argc, argv.data()), endRequests(std::move(onEndRequest))
    {
    }

    AnsiString name;
    int argc = 1;
    std::array<char*, 2> argv;
    QApplication app;
    EndRequests endRequests;
};

TApplication::TApplication(int argc, char* argv[], std::unique_ptr<TDesktop> desktopOverride)
    : desktop(std::move(desktopOverride))
{
    std::vector<AnsiString> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
    TakeCommandLine(std::move(arguments));
}

TApplication::~TApplication()
{
    ShutDown();
    // Qt's Wayland platform now and then deadlocks in its own teardown after a warning, its event
    // thread and the main thread each waiting for the other. The pointer and the screen saver are
    // already given back by then, so the program may end without it.
    FinishHereOrEndWithin([this] { toolkit.reset(); }, ToolkitTeardownBound, "the window system's teardown");
    Application = nullptr;
}

void TApplication::Initialize()
{
    if (toolkit)
        return;
#ifdef __linux__
    // A Wayland session gets Qt's own Wayland platform, which takes the full-screen request with
    // the window's first commit (through XWayland a window manager may not take it under load),
    // and X11 only where Qt's Wayland platform is not installed. An X11 session gets X11, also
    // where it asks Qt for Wayland that is not there. A platform named otherwise is left as named.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    if (platform.isEmpty() || platform.startsWith("wayland")) {
        if (wayland)
            qputenv("QT_QPA_PLATFORM", x11 ? "wayland;xcb" : "wayland");
        else if (x11)
            qputenv("QT_QPA_PLATFORM", "xcb");
    }
    // Qt's Wayland platform loads the whole OpenGL stack (about 50 MB and 0.1 s without a GPU) the
    // moment it first shows a window, only to learn whether it may draw window frames of its own.
    // A program given its film shows the film's frameless window, then at most a warning box, so
    // it draws no frames: a desktop that frames windows itself (KDE, sway) still frames the box,
    // GNOME shows it bare. The dialog keeps its frame wherever Qt would draw one.
    if (ParamCount() > 0 && qEnvironmentVariableIsEmpty("QT_WAYLAND_DISABLE_WINDOWDECORATION"))
        qputenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1");
    // Without a session bus the D-Bus library would "autolaunch" one for Qt: it forks this
    // threaded process and execs a launcher, which can hang the start (seen under the sanitizers).
    // Naming no bus makes every D-Bus connection fail at once instead.
    if (!SessionBusExists())
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
#endif
    // A Qt built to log to the system journal would send our diagnostic lines there whenever
    // standard error is not a terminal; they belong on standard error.
    if (qEnvironmentVariableIsEmpty("QT_FORCE_STDERR_LOGGING"))
        qputenv("QT_FORCE_STDERR_LOGGING", "1");
    const sigset_t endRequestSignals = EndRequestSignals();
    pthread_sigmask(SIG_BLOCK, &endRequestSignals, nullptr);
    toolkit = std::make_unique<Toolkit>(ParamStr(0), [this] {
        // Closed like the window system's close command: the pointer comes back, the film stops.
        if (mainForm != nullptr && !terminated)
            Dispatch([this] { mainForm->Close(); });
    });
    // Qt takes the whole locale from the environment; the media core reads numbers the C way and
    // refuses to start under a decimal comma (every film would fail to open on a Dutch desktop).
    // Qt's own texts go through QLocale and stay as they are.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName("kinolo");
    QGuiApplication::setDesktopFileName("kinolo");
    // The program ends when its main form closes, not when Qt sees no visible window.
    QApplication::setQuitOnLastWindowClosed(false);
    if (QFile::exists(":/MAINICON"))
        QApplication::setWindowIcon(QIcon(":/MAINICON"));
    if (!desktop)
        desktop = MakePlatformDesktop();
    screen = std::make_unique<TScreen>(*desktop);
    Screen = screen.get();
}

void TApplication::SetTitle(const AnsiString& newTitle)
{
    title = newTitle;
    if (toolkit)
        QGuiApplication::setApplicationDisplayName(QString::fromStdString(title));
}

void TApplication::Run()
{
    if (mainForm == nullptr || terminated)
        return;
    mainForm->Show();
    // A close during the show event has already asked to terminate: there is no loop to enter.
    if (!terminated)
        QApplication::exec();
}

void TApplication::Terminate()
{
    terminated = true;
    if (toolkit)
        QCoreApplication::exit(0);
}

