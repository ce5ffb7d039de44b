/*
 * Card lays child widgets in a margin-free vertical column and paints a rounded box behind them.
 * The fill comes from the palette unless it is set. The border comes from one of two modes: an
 * explicit colour, or the palette's Dark colour scaled by an opacity. Each border setter clears
 * the other mode. paintEvent asks border() which colour applies, and border() checks the opacity
 * mode first.
 */
#include "tavrel/ui/controls/card.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tavrel {

Card::Card(QWidget* parent) : QWidget(parent), _column(new QVBoxLayout(this)) {
  // Content reaches the card's edges, including its rounded corners and any border.
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
}

void Card::setFill(std::optional<QColor> fill) {
  _fill = fill;
  update();
}

QColor Card::fill() const {
  // The theme puts the card colour in AlternateBase, so it follows a running theme change.
  return _fill.value_or(palette().color(QPalette::AlternateBase));
}

void Card::setBorder(std::optional<QColor> color, qreal width) {
  _border = color;
  // An explicit border ends separator mode; setSeparatorBorder clears the explicit colour in turn.
  _separatorOpacity.reset();
  _borderWidth = width;
  update();
}

void Card::setSeparatorBorder(qreal opacity, qreal width) {
  _border.reset();
  _separatorOpacity = opacity;
  _borderWidth = width;
  update();
}

std::optional<QColor> Card::border() const {
  if (_separatorOpacity) {
    QColor c = palette().color(QPalette::Dark);
    // Scales the palette's own alpha, for example 1 × 0.4 = 0.4.
    c.setAlphaF(static_cast<float>(c.alphaF() * *_separatorOpacity));
    return c;
  }
  return _border;
}

void Card::setCornerRadius(qreal radius) {
  _radius = radius;
  update();
}

void Card::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect());
  const std::optional<QColor> line = border();
  // The stroke is inset by half its width so it stays inside the widget.
  const qreal inset = line ? _borderWidth / 2 : 0;
  const QRectF shape = box.adjusted(inset, inset, -inset, -inset);
  p.setBrush(fill());
  if (line && _borderWidth > 0) {
    p.setPen(QPen(*line, _borderWidth));
  } else {
    p.setPen(Qt::NoPen);
  }
  // The corner radius shrinks by the inset, for example 12 − 0.5 = 11.5 for a 1-wide border, never
  // below 0.
  p.drawRoundedRect(shape, std::max<qreal>(0, _radius - inset), std::max<qreal>(0, _radius - inset));
}

}  // namespace tavrel
