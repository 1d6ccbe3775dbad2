#include "platform/Diagnostics.h"

#include <cstdio>
#include <cstdlib>

namespace {

const char* Category(TDiagnosticArea area) { return area == TDiagnosticArea::Media ? "kinolo.media" : "kinolo.desktop"; }

} // namespace

// Standard error reaches a console or a file the caller redirected it to; a program started from
// the desktop has neither, and the line goes nowhere.
void ReportDiagnostic(TDiagnosticArea area, const AnsiString& line)
{
    std::fprintf(stderr, "%s: %s\n", Category(area), line.c_str());
    std::fflush(stderr);
}

// Only when asked for with KINOLO_DETAILS=1 (which device played a film, and why another did not).
void ReportDetail(TDiagnosticArea area, const AnsiString& line)
{
    const char* asked = std::getenv("KINOLO_DETAILS");
    if (asked != nullptr && asked[0] == '1')
        ReportDiagnostic(area, line);
}
