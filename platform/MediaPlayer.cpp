/*
 * Checks and reports around the platform's device calls: each failure is written as a diagnostic,
 * then passed on to the caller.
 */
#include "platform/MediaPlayer.h"

#include <functional>

#include "platform/Diagnostics.h"
#include "platform/Form.h"
#include "platform/Panel.h"

namespace {

// The person sees only the viewer's short warning; the cause goes to standard error.
void ReportingTheCause(const AnsiString& fileName, const char* failed, const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const EMCIDeviceError& error) {
        ReportDiagnostic(TDiagnosticArea::Media, "'" + fileName + "' could not be " + failed + ": " + error.Message);
        throw;
    }
}

} // namespace

TPanel* TMediaPlayer::DisplayPanel() const
{
    if (displayName.empty() || Owner() == nullptr)
        return nullptr;
    // Null also when the named component is not a panel.
    return dynamic_cast<TPanel*>(Owner()->FindComponent(displayName));
}

void TMediaPlayer::Open()
{
    // Any earlier device is closed first, so a failed open does not leave the previous film
    // playing.
    Close();
    ReportingTheCause(FileName, "opened", [this] { OpenDevice(); });
}

void TMediaPlayer::Play()
{
    // Thrown outside ReportingTheCause, so this error reaches the caller without a diagnostic
    // line.
    if (!device)
        throw EMCIDeviceError("no device is open");
    ReportingTheCause(FileName, "started", [this] { PlayDevice(); });
}

void TMediaPlayer::Stop()
{
    if (!device)
        throw EMCIDeviceError("no device is open");
    ReportingTheCause(FileName, "stopped", [this] { StopDevice(); });
}
