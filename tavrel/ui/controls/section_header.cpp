/*
 * A display-only header row. A horizontal layout holds an optional leading widget at index 0, then
 * a text stack of a bold title and a hint-coloured subtitle that takes the free width, then a
 * fixed-size Chevron. The chevron reads its header's expanded flag and colour each time it paints,
 * so setExpanded and setChevronColor only store the value and ask it to repaint. The labels and
 * the chevron let mouse events through to whatever the owner puts around the header.
 */
#include "tavrel/ui/controls/section_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "tavrel/ui/controls/icons.h"
#include "tavrel/ui/controls/leading_label.h"

namespace tavrel {
namespace {

constexpr int kGap = 12;
constexpr int kLineGap = 2;

// The chevron, painted in its header's chevron colour.
class Chevron : public QWidget {
 public:
  // The chevron is a child of its header, so the header it points to outlives it.
  explicit Chevron(SectionHeader* header) : QWidget(header), _header(header) {
    setFixedSize(SectionHeader::kChevronSize, SectionHeader::kChevronSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // expandIcon picks the drawing from the expanded flag; the result is called with the painter,
    // the full square and the colour.
    expandIcon(_header->isExpanded())(&p, QRectF(rect()), _header->chevronColor());
  }

 private:
  SectionHeader* _header;
};

QLabel* textLine(int pixels, QFont::Weight weight, QWidget* parent) {
  auto* label = new LeadingLabel(QString(), pixels, weight, parent);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

}  // namespace

SectionHeader::SectionHeader(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent), _row(new QHBoxLayout(this)) {
  _row->setContentsMargins(0, 0, 0, 0);
  _row->setSpacing(kGap);
  auto* texts = new QVBoxLayout();
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(kLineGap);
  _title = textLine(kTitlePixels, QFont::Bold, this);
  _subtitle = textLine(kSubtitlePixels, QFont::Normal, this);
  _subtitle->setForegroundRole(QPalette::PlaceholderText);
  texts->addWidget(_title);
  texts->addWidget(_subtitle);
  _row->addLayout(texts, 1);
  _chevron = new Chevron(this);
  _row->addWidget(_chevron, 0, Qt::AlignVCenter);
  setTitle(title);
  setSubtitle(subtitle);
}

void SectionHeader::setLeading(QWidget* widget) {
  // Setting the current widget again must not delete the widget that is being kept.
  if (widget == _leading) return;
  delete _leading;
  _leading = widget;
  // Insertion at index 0 puts the widget ahead of the text stack; a null widget only clears the
  // slot.
  if (widget) _row->insertWidget(0, widget, 0, Qt::AlignVCenter);
}

void SectionHeader::setTitle(const QString& title) { _title->setText(title); }

void SectionHeader::setSubtitle(const QString& subtitle) {
  _subtitle->setText(subtitle);
  // An empty subtitle is hidden, so the title stands alone without a blank line under it.
  _subtitle->setVisible(!subtitle.isEmpty());
}

void SectionHeader::setExpanded(bool expanded) {
  if (expanded == _expanded) return;
  _expanded = expanded;
  // Only the chevron depends on the flag, so only the chevron repaints.
  _chevron->update();
}

void SectionHeader::setChevronColor(std::optional<QColor> color) {
  _chevronColor = color;
  _chevron->update();
}

QColor SectionHeader::chevronColor() const {
  // With no colour set, the palette is read at paint time, so a later palette change is followed.
  return _chevronColor.value_or(palette().color(QPalette::PlaceholderText));
}

}  // namespace tavrel
