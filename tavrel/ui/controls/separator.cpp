/*
 * A one-pixel line widget: fixed at 1 pixel across its thickness, expanding along its length, and
 * transparent to the mouse. paintEvent fills lineRect() with color(), which is the palette's Dark
 * colour with its alpha scaled by the given opacity.
 */
#include "tavrel/ui/controls/separator.h"

#include <QPainter>
#include <QStyle>

namespace tavrel {

Separator::Separator(qreal opacity, int indent, int endIndent, Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), _opacity(opacity), _indent(indent), _endIndent(endIndent), _orientation(orientation) {
  if (orientation == Qt::Horizontal) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(1);
  } else {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setFixedWidth(1);
  }
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QColor Separator::color() const {
  // The theme puts the separator colour (outline variant) in Dark, so it follows a theme change.
  QColor c = palette().color(QPalette::Dark);
  // Scales rather than replaces the alpha: opaque Dark at opacity 0.5 gives alpha 0.5.
  c.setAlphaF(static_cast<float>(c.alphaF() * _opacity));
  return c;
}

QRect Separator::lineRect() const {
  // Vertical lines are inset from the top and the bottom without mirroring; indents larger than
  // the height leave an empty line.
  if (_orientation == Qt::Vertical) return QRect(0, _indent, 1, std::max(0, height() - _indent - _endIndent));
  const QRect logical(_indent, 0, std::max(0, width() - _indent - _endIndent), 1);
  // Mirrored for right-to-left: at width 100 with indent 16, the line covers x 16..99
  // left-to-right and x 0..83 right-to-left.
  return QStyle::visualRect(layoutDirection(), rect(), logical);
}

// A zero length hint leaves the length to the expanding size policy.
QSize Separator::sizeHint() const { return _orientation == Qt::Horizontal ? QSize(0, 1) : QSize(1, 0); }

void Separator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(lineRect(), color());
}

}  // namespace tavrel
