#include "platform/Diagnostics.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(MediaLog, "kinolo.media", QtWarningMsg)
Q_LOGGING_CATEGORY(DesktopLog, "kinolo.desktop", QtWarningMsg)

} // namespace

void ReportDiagnostic(TDiagnosticArea area, const AnsiString& line)
{
    const QLoggingCategory& category = area == TDiagnosticArea::Media ? MediaLog() : DesktopLog();
    qCWarning(category).noquote() << QString::fromStdString(line);
}
