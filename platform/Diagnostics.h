#pragma once

#include "platform/Types.h"

// Where a diagnostic line comes from: it names the line's category on standard error
// ("kinolo.media", "kinolo.desktop"), which is also the name to quiet it by (on Linux:
// QT_LOGGING_RULES="kinolo.desktop=false").
enum class TDiagnosticArea { Media, Desktop };

// One line on standard error for an error the person does not see in full: a film that could not
// be opened and the core's reason, a start the device refused, a desktop service that failed. The
// person still sees only the one short warning, and nothing is ever written to a file.
void ReportDiagnostic(TDiagnosticArea area, const AnsiString& line);
// The same for what is normal on many machines (a desktop without a screen saver service) and for
// what a school's IT asks when a film does not play on one PC (which device played it, how long
// each step took): quiet unless asked for with KINOLO_DETAILS=1, on either side (on Linux the
// logging rules, QT_LOGGING_RULES="kinolo.*.debug=true", ask for them too).
void ReportDetail(TDiagnosticArea area, const AnsiString& line);
// Whether ReportDetail writes anything for the area: for details that cost work to gather.
bool DetailsShown(TDiagnosticArea area);

// KINOLO_DETAILS asks for the details when it is exactly "1"; read once.
bool DetailsAsked();
