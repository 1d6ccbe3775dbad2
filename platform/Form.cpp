/*
 * Runs the form's event handlers, with closed carrying a close made inside the show event back to
 * Show.
 */
#include "platform/Form.h"

void TForm::Show()
{
    closed = false;
    showing = true;
    host->Dispatch([&] {
        if (OnShow)
            OnShow(this);
    });
    showing = false;
    // Closed by its own show event: the window never appears.
    if (closed)
        return;
    RevealWindow();
}

void TForm::Close()
{
    // Without a handler the close goes ahead.
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    if (!canClose)
        return;
    closed = true;
    if (OnClose)
        OnClose(this);
    if (!host->FormClosed(*this))
        HideWindow();
}

void TForm::KeyPressed(char key, bool& consumed)
{
    if (!OnKeyPress)
        return;
    OnKeyPress(this, key);
    // The handler gets key by reference; setting it to 0 consumes it.
    consumed = key == 0;
}

void TForm::ScreenChanged()
{
    if (closed || !OnScreenChange)
        return;
    host->Dispatch([&] { OnScreenChange(this); });
}

void TForm::ChildBoundsChanged()
{
    // Bounds changes made while fitting is set start no second fit.
    if (autoSize && !fitting)
        FitToChildren();
}
