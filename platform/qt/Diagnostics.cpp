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

bool DetailsShown(TDiagnosticArea area) { return CategoryOf(area).isDebugEnabled() || DetailsAsked(); }

// Through the category's own debug lines, so the message pattern and handler are the same whether
// KINOLO_DETAILS or the logging rules asked for them.
void ReportDetail(TDiagnosticArea area, const AnsiString& line)
{
    if (!DetailsShown(area))
        return;
    QMessageLogger(nullptr, 0, nullptr, CategoryOf(area).categoryName()).debug().noquote()
        << QString::fromStdString(line);
}
