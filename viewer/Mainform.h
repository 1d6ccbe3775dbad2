#pragma once

#include <memory>

#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/MediaPlayer.h"
#include "platform/OpenDialog.h"
#include "platform/Panel.h"

// The viewer window: a borderless black window whose panel carries the film.
class TfMain : public TForm {
public:
    explicit TfMain(TApplication* Owner);

    std::unique_ptr<TMediaPlayer> MP;
    std::unique_ptr<TPanel> Panel;
    std::unique_ptr<TOpenDialog> OpenDialog;

    void FormShow(TObject* Sender);
    void FormKeyPress(TObject* Sender, char& Key);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void FormScreenChange(TObject* Sender);

private:
    void PlayFilm(AnsiString path);
    void FitPictureToScreen();

    // The program's folder, ending in a path separator; empty until the window is shown.
    AnsiString AppPath;
};

extern TfMain* fMain;
