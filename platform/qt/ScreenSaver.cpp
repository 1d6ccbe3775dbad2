#include "platform/qt/ScreenSaver.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>

#include "platform/Diagnostics.h"

namespace {

const QString Service = "org.freedesktop.ScreenSaver";
const QString Path = "/org/freedesktop/ScreenSaver";

} // namespace

// Only a session that has a bus is asked: without one, the D-Bus library would start a bus of its
// own through the X server ("autolaunch"), with an accessibility bus behind it, for nothing.
bool SessionBusExists()
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address != "disabled:";
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + "/bus").exists();
}

struct TScreenSaverInhibitor::State : std::enable_shared_from_this<State> {
    bool wanted = false;
    bool asked = false;
    quint32 cookie = 0;
    bool haveCookie = false;

    // The bus is only looked at once the event loop runs: connecting costs start-up time that the
    // first frame should not wait for.
    void Apply()
    {
        if (!SessionBusExists())
            return;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        if (wanted && !asked) {
            asked = true;
            QDBusMessage inhibit = QDBusMessage::createMethodCall(Service, Path, Service, "Inhibit");
            inhibit << QCoreApplication::applicationName() << QString("Een film wordt afgespeeld");
            auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(inhibit));
            std::weak_ptr<State> self = weak_from_this();
            QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [self](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<quint32> reply = *call;
                auto state = self.lock();
                if (!state)
                    return;
                if (reply.isError()) {
                    state->asked = false; // asked again next time the film plays
                    const QDBusError error = reply.error();
                    const AnsiString line = "the screen saver is not held off while the film plays: " +
                                            error.message().toStdString();
                    // Many desktops have no such service: nothing was there to hold off.
                    if (error.type() == QDBusError::ServiceUnknown)
                        ReportDetail(TDiagnosticArea::Desktop, line);
                    else
                        ReportDiagnostic(TDiagnosticArea::Desktop, line);
                    return;
                }
                state->cookie = reply.value();
                state->haveCookie = true;
                // Released while the answer was on its way.
                if (!state->wanted)
                    state->Release();
            });
        } else if (!wanted && haveCookie) {
            Release();
        }
    }

    void Release()
    {
        QDBusMessage uninhibit = QDBusMessage::createMethodCall(Service, Path, Service, "UnInhibit");
        uninhibit << cookie;
        QDBusConnection::sessionBus().asyncCall(uninhibit);
        haveCookie = false;
        asked = false;
    }
};

TScreenSaverInhibitor::TScreenSaverInhibitor() : state(std::make_shared<State>()) {}

TScreenSaverInhibitor::~TScreenSaverInhibitor()
{
    state->wanted = false;
    if (state->haveCookie && SessionBusExists())
        state->Release();
}

void TScreenSaverInhibitor::Hold(bool hold)
{
    if (state->wanted == hold || QCoreApplication::instance() == nullptr)
        return;
    state->wanted = hold;
    std::weak_ptr<State> self = state;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [self] {
        if (auto alive = self.lock())
            alive->Apply();
    }, Qt::QueuedConnection);
}
