#pragma once

// Inside the Qt side only: the Qt widgets behind the components, for the components that draw
// into another one's area.
#include "platform/Types.h"

class QColor;
class QWidget;
class TForm;
class TPanel;

struct NativeAccess {
    static QWidget* Widget(const TForm& form);
    static QWidget* Widget(const TPanel& panel);
};

inline QWidget* NativeWidget(const TForm& form) { return NativeAccess::Widget(form); }
inline QWidget* NativeWidget(const TPanel& panel) { return NativeAccess::Widget(panel); }

QColor ToQColor(TColor color);
