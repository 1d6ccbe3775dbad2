/*
 * Sends lines to one of two Qt logging categories, reports as warnings and details as debug
 * messages.
 */
#include "platform/Diagnostics.h"

#include <QLoggingCategory>

namespace {

// With the threshold at warning, ReportDetail's lines stay silent unless logging rules enable
// debug.
Q_LOGGING_CATEGORY(MediaLog, "kinolo.media", QtWarningMsg)
Q_LOGGING_CATEGORY(DesktopLog, "kinolo.desktop", QtWarningMsg)

const QLoggingCategory& CategoryOf(TDiagnosticArea area)
{
    return area == TDiagnosticArea::Media ? MediaLog() : DesktopLog();
}

} // namespace

void ReportDiagnostic(TDiagnosticArea area, const AnsiString& line)
{
    qCWarning(CategoryOf(area)).noquote() << QString::fromStdString(line);
}

void ReportDetail(TDiagnosticArea area, const AnsiString& line)
{
    qCDebug(CategoryOf(area)).noquote() << QString::fromStdString(line);
}
