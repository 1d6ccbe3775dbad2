#include "platform/Diagnostics.h"

#include <QLoggingCategory>

namespace {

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

// Through the category's own debug lines, so the message pattern and handler are the same whether
// KINOLO_DETAILS or the logging rules asked for them.
void ReportDetail(TDiagnosticArea area, const AnsiString& line)
{
    const QLoggingCategory& category = CategoryOf(area);
    if (!category.isDebugEnabled() && !DetailsAsked())
        return;
    QMessageLogger(nullptr, 0, nullptr, category.categoryName()).debug().noquote() << QString::fromStdString(line);
}
