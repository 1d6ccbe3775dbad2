#include "platform/Panel.h"

#include <QWidget>

#include "platform/Form.h"
#include "platform/qt/Native.h"

struct TPanel::Area : QWidget {
    Area(TPanel& panel, QWidget* parent) : QWidget(parent), panel(&panel) {}
    // The form's window may take its children with it before the panel goes.
    ~Area() override
    {
        if (panel != nullptr)
            panel->area = nullptr;
    }
    TPanel* panel;
};

QWidget* NativeAccess::Widget(const TPanel& panel) { return panel.area; }

TPanel::TPanel(TForm* owner, const TPanelLayout& layout)
    : TComponent(owner, layout.Name), form(owner), area(new Area(*this, NativeWidget(*owner)))
{
    QPalette palette = area->palette();
    palette.setColor(QPalette::Window, ToQColor(layout.Color));
    area->setPalette(palette);
    area->setAutoFillBackground(true);
    // Nothing on the panel takes the keyboard: every key goes to the form.
    area->setFocusPolicy(Qt::NoFocus);
    area->setGeometry(layout.Left, layout.Top, layout.Width, layout.Height);
    area->show();
    // No caption is drawn and the bevel is not framed: the panel is the video's surface, and the
    // stored layouts use neither.
}

TPanel::~TPanel()
{
    if (area != nullptr) {
        area->panel = nullptr;
        delete area;
    }
}

int TPanel::Left() const { return area->x(); }
int TPanel::Top() const { return area->y(); }
int TPanel::Width() const { return area->width(); }
int TPanel::Height() const { return area->height(); }

void TPanel::SetBounds(int left, int top, int width, int height)
{
    area->setGeometry(left, top, width, height);
    form->ChildBoundsChanged();
}
