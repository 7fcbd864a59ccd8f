#pragma once

#include <QRect>

class QWidget;

namespace desktop {

// Dialog units to pixels through the widget's font: a horizontal unit is a
// quarter of the average character width, a vertical one an eighth of the
// font's height.
QRect FromDialogUnits(const QWidget& widget, int left, int top, int width, int height);

}  // namespace desktop
