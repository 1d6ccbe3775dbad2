#pragma once

#include <memory>

#include "platform/Component.h"
#include "platform/Types.h"

class TForm;

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

struct TPanelLayout {
    AnsiString Name{};
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    TBevelCut BevelOuter = bvRaised;
    TColor Color = clBlack;
    AnsiString Caption{};
    int TabOrder = 0;
};

// A plain coloured area on a form; other components may draw into it.
class TPanel : public TComponent {
public:
    TPanel(TForm* owner, const TPanelLayout& layout);
    ~TPanel() override;

    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int left);
    void SetTop(int top);
    void SetWidth(int width);
    void SetHeight(int height);

private:
    friend struct NativeAccess;
    void SetBounds(int left, int top, int width, int height);

    TForm* form;
    struct Area;
    Area* area; // owned by the form's window, like every child widget
};
