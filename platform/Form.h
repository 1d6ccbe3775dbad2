#pragma once

#include <functional>
#include <memory>

#include "platform/Component.h"
#include "platform/FormHost.h"
#include "platform/Types.h"

class TPanel;

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter };

// A window's stored settings.
struct TFormLayout {
    AnsiString Name{};
    AnsiString Caption{};
    TFormBorderStyle BorderStyle = bsSizeable;
    TColor Color = clBlack;
    // The client area follows the extent of the visible child controls.
    bool AutoSize = false;
    TPosition Position = poDesigned;
    int Left = 0;
    int Top = 0;
    int ClientWidth = 0;
    int ClientHeight = 0;
    // The window's key-press handler sees every character key before a child control does.
    bool KeyPreview = false;
    // What a screen reader says of the window after its caption; nothing of it shows on screen.
    AnsiString AccessibleDescription{};
};

// A window's stored event bindings: which of its own handlers serves which event.
template <class TOwnForm>
struct TFormEvents {
    void (TOwnForm::*OnShow)(TObject* Sender) = nullptr;
    void (TOwnForm::*OnKeyPress)(TObject* Sender, char& Key) = nullptr;
    void (TOwnForm::*OnCloseQuery)(TObject* Sender, bool& CanClose) = nullptr;
    void (TOwnForm::*OnScreenChange)(TObject* Sender) = nullptr;
};

// A top-level window.
class TForm : public TComponent {
public:
    TForm(TFormHost* owner, const TFormLayout& layout);
    ~TForm() override;

    template <class TOwnForm>
    void BindEvents(TOwnForm* self, const TFormEvents<TOwnForm>& events)
    {
        using namespace std::placeholders;
        if (events.OnShow != nullptr)
            OnShow = std::bind(events.OnShow, self, _1);
        if (events.OnKeyPress != nullptr)
            OnKeyPress = std::bind(events.OnKeyPress, self, _1, _2);
        if (events.OnCloseQuery != nullptr)
            OnCloseQuery = std::bind(events.OnCloseQuery, self, _1, _2);
        if (events.OnScreenChange != nullptr)
            OnScreenChange = std::bind(events.OnScreenChange, self, _1);
    }

    // Raises the show event, then makes the window visible, unless the show event closed it.
    void Show();
    // Raises the close query; when it allows, the close event follows and the host is told: the
    // main form's closing ends the program (a request only: the running handler goes on),
    // another form hides.
    void Close();

    // Outer size in pixels; with no border it equals the client size.
    int Width() const;
    int Height() const;
    bool Visible() const;
    bool KeyPreview() const { return keyPreview; }

    std::function<void(TObject* Sender)> OnShow;
    std::function<void(TObject* Sender, char& Key)> OnKeyPress;
    std::function<void(TObject* Sender, bool& CanClose)> OnCloseQuery;
    std::function<void(TObject* Sender)> OnClose;
    // The primary screen changed its size, scale or place, or another screen became the primary
    // one, and a full-screen window has been given the new screen: raised once the window has its
    // new size, while it is shown.
    std::function<void(TObject* Sender)> OnScreenChange;

    // For the child controls: a child's bounds changed.
    void ChildBoundsChanged();
    // For the components on the form: the program it belongs to.
    TFormHost& Host() const { return *host; }

    struct Window;

private:
    // Each platform side reaches the window behind the form through this.
    friend struct NativeAccess;
    void KeyPressed(char key, bool& consumed);
    // Each platform side, when its shown window has been given a changed primary screen.
    void ScreenChanged();
    // Each platform side: putting the window on the screen with the keyboard (a borderless one
    // over the whole primary screen), taking a form that is not the main one off it, and following
    // the children's extent.
    void RevealWindow();
    void HideWindow();
    void FitToChildren();

    TFormHost* host;
    std::unique_ptr<Window> window;
    bool autoSize;
    bool keyPreview;
    bool fitting = false;
    bool showing = false;
    bool closed = false;
};
