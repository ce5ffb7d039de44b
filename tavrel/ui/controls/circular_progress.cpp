/*
 * Draws an indeterminate spinner. A looping QVariantAnimation from 0 to 1 over 1400 ms repaints
 * the widget on each new value, and paintEvent maps the current value to the arc's start angle and
 * length. The animation runs only while the widget is shown and stops when it is hidden.
 */
#include "tavrel/ui/controls/circular_progress.h"

#include <QPainter>
#include <QVariantAnimation>

namespace tavrel {

CircularProgress::CircularProgress(QWidget* parent) : QWidget(parent), _spin(new QVariantAnimation(this)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // One cycle: the arc turns once while it grows and shrinks again.
  _spin->setStartValue(0.0);
  _spin->setEndValue(1.0);
  _spin->setDuration(1400);
  // A loop count of -1 repeats until stopped.
  _spin->setLoopCount(-1);
  connect(_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void CircularProgress::setColor(std::optional<QColor> color) {
  _color = color;
  update();
}

void CircularProgress::setStrokeWidth(qreal width) {
  _stroke = width;
  update();
}

QColor CircularProgress::color() const { return _color.value_or(palette().color(QPalette::Highlight)); }

QSize CircularProgress::sizeHint() const { return {kSize, kSize}; }

void CircularProgress::showEvent(QShowEvent* event) {
  _spin->start();
  QWidget::showEvent(event);
}

void CircularProgress::hideEvent(QHideEvent* event) {
  _spin->stop();
  QWidget::hideEvent(event);
}

void CircularProgress::paintEvent(QPaintEvent*) {
  const double t = _spin->currentValue().toDouble();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Inset by the stroke so the pen's half-width stays inside: a 36 widget with stroke 4 gives a 32
  // ring offset by 2.
  const qreal side = std::min(width(), height()) - _stroke;
  const QRectF ring((width() - side) / 2, (height() - side) / 2, side, side);
  // Sweep grows from 10 to 270 degrees in the first half and shrinks in the second.
  const double phase = t < 0.5 ? t * 2 : (1 - t) * 2;
  const double sweep = 10 + 260 * phase;
  // The start turns clockwise two full circles per cycle; at t = 0.25 the phase is 0.5, the sweep
  // 140 and the start -90.
  const double start = 90 - 360 * 2 * t;
  QPen pen(color(), _stroke);
  pen.setCapStyle(Qt::SquareCap);
  p.setPen(pen);
  // drawArc takes sixteenths of a degree, and the negative span draws clockwise from the start.
  p.drawArc(ring, static_cast<int>(start * 16), static_cast<int>(-sweep * 16));
}

}  // namespace tavrel
