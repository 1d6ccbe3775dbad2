#pragma once

// Inside the Qt side only: the Qt widgets behind the components, for the components that draw
// into another one's area.
#include "platform/Types.h"

class QColor;
class QRect;
class QWidget;
class TForm;
class TPanel;

struct NativeAccess {
    static QWidget* Widget(const TForm& form);
    static QWidget* Widget(const TPanel& panel);
    static bool AsksForFullScreen(const QWidget& window);
};

inline QWidget* NativeWidget(const TForm& form) { return NativeAccess::Widget(form); }
inline QWidget* NativeWidget(const TPanel& panel) { return NativeAccess::Widget(panel); }
// Whether a form's window has asked for full screen (a borderless one), which the window system's
// state may not show yet.
inline bool AsksForFullScreen(const QWidget& window) { return NativeAccess::AsksForFullScreen(window); }

QColor ToQColor(TColor color);

// Where a borderless form is put, and the size a full-screen one has once the window system has
// given it the screen; empty without a screen.
QRect PrimaryScreenGeometry();

// Qt runs on Wayland itself (any of its Wayland platforms), not through XWayland.
bool OnWayland();
