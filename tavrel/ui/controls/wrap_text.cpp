/*
 * Paints plain text that wraps to its widget's width. layoutLines lays the shown text out line by
 * line at a given width; heightForWidth and paintEvent both call it, so the height a layout is
 * told matches what is drawn. setText and font or direction changes call updateGeometry so the
 * parent layout asks for the height again.
 */
#include "tavrel/ui/controls/wrap_text.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <cmath>

namespace tavrel {

WrapText::WrapText(const QString& text, QWidget* parent) : QWidget(parent) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setText(text);
}

void WrapText::setText(const QString& text) {
  // An equal text returns here, before any relayout or repaint.
  if (text == _text) return;
  _text = text;
  setAccessibleName(shownText());
  updateGeometry();
  update();
}

QString WrapText::shownText() const {
  if (_text.size() <= kMaxShown) return _text;
  // U+2026 is the horizontal ellipsis, so a cut text is kMaxShown + 1 units long.
  return _text.left(kMaxShown) + QChar(0x2026);
}

qreal WrapText::layoutLines(QTextLayout& layout, qreal width) const {
  // Leading alignment is resolved to left or right by the widget's direction.
  QTextOption option(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading));
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(layoutDirection());
  layout.setTextOption(option);
  layout.setFont(font());
  layout.setCacheEnabled(true);
  qreal y = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // Each line takes the whole width (at least 1 pixel) and sits right under the last, so the sum
    // of the line heights is the text's height.
    line.setLineWidth(std::max<qreal>(1, width));
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
  return y;
}

int WrapText::heightForWidth(int width) const {
  QTextLayout layout(shownText());
  return static_cast<int>(std::ceil(layoutLines(layout, width)));
}

QSize WrapText::sizeHint() const {
  const QFontMetrics fm(font());
  // Only the first 200 units are measured, and the width is capped at 400 pixels; the hint's
  // height is the height of the text wrapped at that width.
  const int natural = fm.horizontalAdvance(shownText().left(200)) + 1;
  const int width = std::min(natural, 400);
  return QSize(width, heightForWidth(width));
}

// One line high and no width, so the text can shrink to any column and wrap.
QSize WrapText::minimumSizeHint() const { return QSize(0, QFontMetrics(font()).height()); }

void WrapText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(palette().color(foregroundRole()));
  QTextLayout layout(shownText());
  layoutLines(layout, width());
  layout.draw(&p, QPointF(0, 0));
}

void WrapText::changeEvent(QEvent* event) {
  // A new font or direction changes where lines break and so the height for a width.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange) updateGeometry();
  QWidget::changeEvent(event);
}

}  // namespace tavrel
