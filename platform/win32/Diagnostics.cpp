#include "platform/Diagnostics.h"
#include "platform/win32/Native.h"

#include <cstdio>

namespace {

const char* Category(TDiagnosticArea area) { return area == TDiagnosticArea::Media ? "kinolo.media" : "kinolo.desktop"; }

} // namespace

// Standard error reaches a console or a file the caller redirected it to; a program started from
// the desktop has neither, and the line goes nowhere.
void ReportDiagnosticText(TDiagnosticArea area, const char* line)
{
    std::fprintf(stderr, "%s: %s\n", Category(area), line);
    std::fflush(stderr);
}

bool DetailsShown(TDiagnosticArea /*area*/) { return DetailsAsked(); }

// Only when asked for with KINOLO_DETAILS=1 (which device played a film, and why another did not).
void ReportDetailText(TDiagnosticArea area, const char* line)
{
    if (DetailsShown(area))
        ReportDiagnosticText(area, line);
}

void ReportDiagnostic(TDiagnosticArea area, const AnsiString& line) { ReportDiagnosticText(area, line.c_str()); }

void ReportDetail(TDiagnosticArea area, const AnsiString& line) { ReportDetailText(area, line.c_str()); }
