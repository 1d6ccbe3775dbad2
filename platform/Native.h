#pragma once

// Inside the layer only: the Qt widgets behind the components, for the components that draw into
// another one's area.
#include "platform/Types.h"

class QColor;
class QWidget;
class TForm;
class TPanel;

QWidget* NativeWidget(const TForm& form);
QWidget* NativeWidget(const TPanel& panel);

QColor ToQColor(TColor color);
