// KDE's choice of programs for a kind of file, as Dolphin makes it: the preferred program first
// (what a double-click opens), then every program offered, one desktop ID a line. A kind that the
// MIME database does not know gives nothing. Rebuilds KDE's cache of programs first when it is
// out of date, as a session does. With --version: the major version of KDE's service library.
//   kde_ranking MIME-TYPE | --version
#include <QCoreApplication>
#include <QMimeDatabase>
#include <QTextStream>

#include <KApplicationTrader>
#include <KService>
#include <kservice_version.h>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 2)
        return 2;
    const QString kind = QString::fromLocal8Bit(argv[1]);
    QTextStream out(stdout);
    if (kind == QStringLiteral("--version")) {
        out << KSERVICE_VERSION_MAJOR << '\n';
        return 0;
    }
    if (!QMimeDatabase().mimeTypeForName(kind).isValid())
        return 0;
    const KService::Ptr preferred = KApplicationTrader::preferredService(kind);
    out << (preferred ? preferred->desktopEntryName() + ".desktop" : QStringLiteral("-")) << '\n';
    for (const KService::Ptr& service : KApplicationTrader::queryByMimeType(kind))
        out << service->desktopEntryName() << ".desktop\n";
    return 0;
}
