#include "platform/MediaPlayer.h"

#include "platform/Diagnostics.h"
#include "platform/Form.h"
#include "platform/Panel.h"

TPanel* TMediaPlayer::DisplayPanel() const
{
    if (displayName.empty() || Owner() == nullptr)
        return nullptr;
    return dynamic_cast<TPanel*>(Owner()->FindComponent(displayName));
}

// The person sees only the viewer's short warning; the cause goes to standard error.
void TMediaPlayer::Open()
{
    Close();
    try {
        OpenDevice();
    } catch (const EMCIDeviceError& error) {
        ReportDiagnostic(TDiagnosticArea::Media, "'" + FileName + "' could not be opened: " + error.Message);
        throw;
    }
}

void TMediaPlayer::Play()
{
    if (!device)
        throw EMCIDeviceError("no device is open");
    try {
        PlayDevice();
    } catch (const EMCIDeviceError& error) {
        ReportDiagnostic(TDiagnosticArea::Media, "'" + FileName + "' could not be started: " + error.Message);
        throw;
    }
}

void TMediaPlayer::Stop()
{
    if (!device)
        throw EMCIDeviceError("no device is open");
    try {
        StopDevice();
    } catch (const EMCIDeviceError& error) {
        ReportDiagnostic(TDiagnosticArea::Media, "'" + FileName + "' could not be stopped: " + error.Message);
        throw;
    }
}
