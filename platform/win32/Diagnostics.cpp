#include "platform/Diagnostics.h"

#include <cstdio>

// Standard error reaches a console or a file the caller redirected it to; a program started from
// the desktop has neither, and the line goes nowhere.
void ReportDiagnostic(TDiagnosticArea area, const AnsiString& line)
{
    const char* category = area == TDiagnosticArea::Media ? "kinolo.media" : "kinolo.desktop";
    std::fprintf(stderr, "%s: %s\n", category, line.c_str());
    std::fflush(stderr);
}

// Nobody reads a Windows program's standard error for these.
void ReportDetail(TDiagnosticArea /*area*/, const AnsiString& /*line*/) {}
