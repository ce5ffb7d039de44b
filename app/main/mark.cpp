/*
 * Builds the brand mark as a column: a painted tile with the product name's initial, the name, and
 * a tagline. The tile's size follows the width of the mark's top-level window. The mark watches
 * that window with an event filter, which it re-attaches when its parent changes or it is shown,
 * so each resize of the window recomputes the tile. The file also holds the dark-page helpers for
 * text styling, headings and painting, and the splash page that centres one mark.
 */
#include "app/main/mark.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/layout.h"
#include "app/main/palette.h"
#include "tavrel/ui/controls/line_height_label.h"

namespace orvessa {

namespace {
// Only the first character is painted in the tile, upper-cased; the whole name is the label
// beneath it.
constexpr char kProductName[] = "Orvessa";

// The tagline: as wide as its text on one line, wrapping only where the view is narrower. A
// word-wrapped QLabel asks for a width of its own choosing, here no wider than the product name,
// and would break a short tagline that had room.
class Tagline : public QLabel {
 public:
  using QLabel::QLabel;

  // The width is the text measured on one unbounded line plus the margins, and the height follows
  // from heightForWidth at that width. If the layout grants less width, word wrap still breaks the
  // line.
  QSize sizeHint() const override {
    const QMargins margins = contentsMargins();
    const QRect line =
        fontMetrics().boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), Qt::TextSingleLine, text());
    const int width = line.width() + margins.left() + margins.right();
    return QSize(width, heightForWidth(width));
  }
};

// A pixel size of zero or less keeps the label's own size. The opacity applies to white through
// the WindowText colour.
void styleDarkPageText(QLabel* label, int pixelSize, int weight, double opacity) {
  QFont font = label->font();
  if (pixelSize > 0) font.setPixelSize(pixelSize);
  font.setWeight(static_cast<QFont::Weight>(weight));
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, brand::whiteAt(opacity));
  label->setPalette(palette);
  label->setAlignment(Qt::AlignHCenter);
  label->setWordWrap(true);
}

}  // namespace

// The light tile with the initial letter, painted.
class Mark::Tile : public QWidget {
 public:
  explicit Tile(QWidget* parent) : QWidget(parent) {}
  // A fixed size keeps the layout from stretching the tile. update() repaints it with the new
  // radius and letter size.
  void setMeasures(int side, int radius, int letterSize) {
    _radius = radius;
    _letterSize = letterSize;
    setFixedSize(side, side);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(brand::kLightTint));
    painter.drawRoundedRect(rect(), _radius, _radius);
    QFont font = this->font();
    font.setPixelSize(_letterSize);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(brand::kBrand));
    // With TextDontClip, a letter larger than the tile is not cut off at its edges.
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextDontClip, QString(QLatin1Char(kProductName[0])).toUpper());
  }

 private:
  int _radius = 0;
  int _letterSize = 0;
};

Mark::Mark(const QString& tagline, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("mark"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _tile = new Tile(this);
  _tile->setObjectName(QStringLiteral("markTile"));
  column->addWidget(_tile, 0, Qt::AlignHCenter);
  column->addSpacing(14);
  _name = darkPageText(QString::fromLatin1(kProductName), 28, QFont::DemiBold, 1.0, this);
  _name->setObjectName(QStringLiteral("markName"));
  column->addWidget(_name, 0, Qt::AlignHCenter);
  column->addSpacing(6);
  _tagline = new Tagline(tagline, this);
  // Size 0 keeps the default font size, at 70 percent white.
  styleDarkPageText(_tagline, 0, QFont::Normal, 0.7);
  _tagline->setObjectName(QStringLiteral("markTagline"));
  column->addWidget(_tagline, 0, Qt::AlignHCenter);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Measures once at construction. watchWindow() then measures again for whatever window the mark
  // is in at that point.
  applyWidth();
  watchWindow();
}

// For example, a wide view gives a 72-pixel tile with radius 18 and a 34-pixel letter, while a
// narrow one gives 88, 22 and 42.
void Mark::applyWidth() {
  // The wide view gets the smaller tile.
  const bool wide = AppLayout::isWide(this);
  _tileSide = wide ? 72 : 88;
  _tileRadius = wide ? 18 : 22;
  _letterSize = wide ? 34 : 42;
  _tile->setMeasures(_tileSide, _tileRadius, _letterSize);
}

void Mark::watchWindow() {
  QWidget* top = window();
  // The same window again changes nothing, so the filter is never installed twice.
  if (top == _watched) return;
  if (_watched != nullptr) _watched->removeEventFilter(this);
  _watched = top;
  // A mark with no parent is its own window; it records itself but installs no filter on itself.
  if (top != this) top->installEventFilter(this);
  applyWidth();
}

void Mark::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Reparenting can put the mark under another top-level window, so the filter moves with it.
  if (event->type() == QEvent::ParentChange) watchWindow();
}

void Mark::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  watchWindow();
}

bool Mark::eventFilter(QObject* watched, QEvent* event) {
  // Only resizes of the watched window recompute the measures. The event is always passed on,
  // never consumed here.
  if (watched == _watched && event->type() == QEvent::Resize) applyWidth();
  return QWidget::eventFilter(watched, event);
}

SplashPage::SplashPage(const QString& tagline, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("splashPage"));
  auto* layout = new QVBoxLayout(this);
  layout->addStretch(1);
  // The equal stretches above and below centre the mark vertically.
  layout->addWidget(new Mark(tagline, this), 0, Qt::AlignCenter);
  layout->addStretch(1);
}

void SplashPage::paintEvent(QPaintEvent*) { paintDarkPage(this); }

QLabel* darkPageText(const QString& text, int pixelSize, int weight, double opacity, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  styleDarkPageText(label, pixelSize, weight, opacity);
  return label;
}

tavrel::LineHeightLabel* darkPageHeading(const QString& text, int pixelSize, int weight, double lineHeight,
                                         QWidget* parent) {
  auto* label = new tavrel::LineHeightLabel(text, lineHeight, parent);
  styleDarkPageText(label, pixelSize, weight, 1.0);
  return label;
}

void paintDarkPage(QWidget* widget) {
  QPainter painter(widget);
  painter.fillRect(widget->rect(), QColor::fromRgba(brand::kDarkPage));
}

}  // namespace orvessa
