/*
 * A vertical scroll bar that keeps the style's geometry and input handling, but paints only the
 * slider as a rounded stroke. sizeHint narrows the bar to kWidth while keeping the style's height.
 */
#include "tavrel/ui/controls/slim_scroll_bar.h"

#include <QPainter>
#include <QStyleOptionSlider>

namespace tavrel {

SlimScrollBar::SlimScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) { setAttribute(Qt::WA_Hover); }

QSize SlimScrollBar::sizeHint() const { return {kWidth, QScrollBar::sizeHint().height()}; }

void SlimScrollBar::paintEvent(QPaintEvent*) {
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRect thumb = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
  // When the style gives no slider rectangle, nothing is drawn.
  if (thumb.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor ink = palette().color(QPalette::WindowText);
  ink.setAlphaF(underMouse() || isSliderDown() ? 0.45f : 0.25f);
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  // Insetting 2.5 on each side turns a 10-pixel bar into a 5-pixel stroke; a radius of half its
  // width rounds both ends fully.
  const QRectF stroke = QRectF(thumb).adjusted(2.5, 1, -2.5, -1);
  p.drawRoundedRect(stroke, stroke.width() / 2, stroke.width() / 2);
}

}  // namespace tavrel
