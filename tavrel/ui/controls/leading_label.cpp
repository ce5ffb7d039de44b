#include "tavrel/ui/controls/leading_label.h"

#include <QEvent>

namespace tavrel {

LeadingLabel::LeadingLabel(const QString& text, QWidget* parent) : QLabel(parent) {
  // What is shown is never read as markup.
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setText(text);
  align();
}

LeadingLabel::LeadingLabel(const QString& text, int pixels, int weight, QWidget* parent) : LeadingLabel(text, parent) {
  QFont f = font();
  if (pixels > 0) f.setPixelSize(pixels);
  f.setWeight(static_cast<QFont::Weight>(weight));
  setFont(f);
}

void LeadingLabel::align() {
  // Absolute, because a label lines up its text by the text's own direction otherwise.
  const Qt::Alignment side = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
  setAlignment(Qt::AlignAbsolute | side | Qt::AlignVCenter);
}

void LeadingLabel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LayoutDirectionChange) align();
  QLabel::changeEvent(event);
}

}  // namespace tavrel
