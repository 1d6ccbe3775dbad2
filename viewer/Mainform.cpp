#include "viewer/Mainform.h"

#include "platform/Cursor.h"
#include "platform/Runtime.h"
#include "platform/Screen.h"
#include "viewer/MainformLayout.h"

TfMain* fMain = nullptr;

namespace {

constexpr char Escape = 27;

void Warn(const AnsiString& text) { Application->MessageBox(text.c_str(), nullptr, MB_OK | MB_ICONWARNING); }

} // namespace

TfMain::TfMain(TApplication* Owner)
    : TForm(Owner, fMainLayout), MP(std::make_unique<TMediaPlayer>(this, MPLayout)),
      Panel(std::make_unique<TPanel>(this, PanelLayout)), OpenDialog(std::make_unique<TOpenDialog>(this, OpenDialogLayout))
{
    BindEvents(this, fMainEvents);
}

// The show event runs before the window is visible, so the dialog and the boxes appear over the
// desktop, and a window closed here never appears at all.
void TfMain::FormShow(TObject* /*Sender*/)
{
    AppPath = ExtractFilePath(ParamStr(0));
    AppPath = IncludeTrailingPathDelimiter(AppPath);

    if (ParamCount() == 0) {
        OpenDialog->InitialDir = AppPath;
        if (OpenDialog->Execute()) {
            PlayFilm(OpenDialog->FileName);
        } else {
            Warn("Geen filmpje gekozen...\r\nKinolo wordt nu gesloten...");
            Close();
        }
    } else {
        // The name is relative to the program's folder, whatever it looks like. Only a full path
        // that names nothing there is taken as it stands: what "Open with", a film dropped on the
        // program or a shortcut passes.
        AnsiString film = AppPath + ParamStr(1);
        if (!FileExists(film) && IsFullPath(ParamStr(1)))
            film = ParamStr(1);
        if (FileExists(film)) {
            PlayFilm(film);
        } else {
            Warn("'" + film + "' is niet gevonden...\r\nKinolo wordt nu gesloten...");
            Close();
        }
    }

    // On the closing paths the close query has already raised the counter by one, so the two
    // cancel out and the pointer is never hidden.
    ShowCursor(false);
}

void TfMain::PlayFilm(AnsiString path)
{
    MP->FileName = path;
    bool started = true;
    try {
        MP->Open();
        MP->Notify = false;
        MP->Play();
    } catch (...) {
        // Whatever went wrong, the person gets the one warning below; the error's own text is not
        // for them.
        started = false;
    }
    if (!started) {
        Warn("'" + path + "' kan niet worden geopend...\r\nKinolo wordt nu gesloten...");
        if (MP->Mode() == mpPlaying) {
            MP->Notify = false;
            MP->Stop();
        }
        Close();
    }

    FitPictureToScreen();
}

// A projector plugged in, a new resolution or scale: the picture follows, also after the film's
// end, when its last picture stays.
void TfMain::FormScreenChange(TObject* /*Sender*/) { FitPictureToScreen(); }

void TfMain::FitPictureToScreen()
{
    // Stretched to the whole primary screen, whatever the film's own proportions.
    MP->SetDisplayRect(TRect{0, 0, Screen->Width(), Screen->Height()});
    // Without an open device or without video there is no rectangle; the panel keeps its size.
    if (const std::optional<TRect> shown = MP->DisplayRect()) {
        Panel->SetWidth(shown->Right);
        Panel->SetHeight(shown->Bottom);
    }
    // The window has followed the panel's size, so this puts the panel at the client origin.
    Panel->SetLeft(Width() / 2 - Panel->Width() / 2);
    Panel->SetTop(Height() / 2 - Panel->Height() / 2);
}

void TfMain::FormKeyPress(TObject* /*Sender*/, char& Key)
{
    if (Key != Escape)
        return;
    Key = 0;
    // A film that has run to its end is no longer playing: Esc then only closes.
    if (MP->Mode() == mpPlaying) {
        MP->Notify = false;
        MP->Stop();
    }
    Close();
}

// Runs on every way of closing: Esc, the warnings, and the window system's close command.
void TfMain::FormCloseQuery(TObject* /*Sender*/, bool& /*CanClose*/)
{
    ShowCursor(true);
    // CanClose stays true: closing is never refused.
}
