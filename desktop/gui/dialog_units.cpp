/*
 * Turns dialog units into pixels for the widget's current font.
 */
#include "dialog_units.h"

#include <QFontMetrics>
#include <QWidget>

namespace desktop {

QRect FromDialogUnits(const QWidget& widget, int left, int top, int width, int height) {
  const QFontMetrics metrics(widget.font());
  const int baseX = std::max(1, metrics.averageCharWidth());
  const int baseY = std::max(1, metrics.height());
  // Adding half the divisor rounds to nearest: 7 units at baseX 6 give 44 / 4 = 11.
  auto x = [baseX](int units) { return (units * baseX + 2) / 4; };
  auto y = [baseY](int units) { return (units * baseY + 4) / 8; };
  return QRect(x(left), y(top), x(width), y(height));
}

}  // namespace desktop
