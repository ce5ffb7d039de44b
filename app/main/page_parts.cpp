/*
 * Builds the shared parts of the main frame's pages. PageMeasures reads the layout values from the
 * view width. ListPage wraps a single page list: it reapplies its insets and calls the subclass's
 * rebuild() only when a measure actually changed. Small factories make the labels, cards and brand
 * button. followBrightness attaches a BrightnessFollower that watches its widget's palette, parent
 * and show events and calls back only when the theme's darkness flips.
 */
#include "app/main/page_parts.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "app/layout.h"
#include "app/main/app_dates.h"
#include "app/main/palette.h"
#include "tavrel/ui/controls/buttons.h"
#include "tavrel/ui/controls/card.h"
#include "tavrel/ui/controls/leading_label.h"
#include "tavrel/ui/controls/page_list.h"
#include "tavrel/ui/theme/theme.h"

namespace orvessa {
namespace {

// outlinedCard gives every card this corner radius and border opacity.
constexpr qreal kCardRadius = 16;
constexpr qreal kCardBorderOpacity = 0.5;

// The widget is the parent, so the follower is deleted with the widget it watches.
class BrightnessFollower : public QObject {
 public:
  BrightnessFollower(QWidget* widget, std::function<void(bool)> apply)
      : QObject(widget), _widget(widget), _apply(std::move(apply)) {
    widget->installEventFilter(this);
    refresh();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _widget && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange ||
                               event->type() == QEvent::Show)) {
      refresh();
    }
    // Returning false lets the widget still receive every event that passes through here.
    return false;
  }

 private:
  void refresh() {
    const bool dark = tavrel::Theme::of(_widget).isDark();
    // _dark starts empty, so the first refresh from the constructor always calls apply. Later
    // refreshes call it only on a real change, so a Show in the same theme does nothing.
    if (_dark == dark) return;
    _dark = dark;
    _apply(dark);
  }

  QWidget* _widget;
  std::function<void(bool)> _apply;
  std::optional<bool> _dark;
};

// For example, pagePad 24 and top 40 give margins (24, 40, 24, 28): the bottom is always
// kPageBottom.
QMargins insets(const PageMeasures& m) { return QMargins(m.pagePad, m.top, m.pagePad, kPageBottom); }

}  // namespace

// Each value is cast to int, which truncates, so a pad of 20.7 becomes 20.
PageMeasures PageMeasures::of(const QWidget* context) {
  const double width = AppLayout::viewWidth(context);
  return PageMeasures{AppLayout::isWide(width), static_cast<int>(AppLayout::pagePad(width)),
                      static_cast<int>(AppLayout::sectionGap(width)), static_cast<int>(wideTop(width)),
                      static_cast<int>(AppLayout::tileIcon(width))};
}

// _measures is declared before _list, so it is already set when pageList reads it here.
ListPage::ListPage(const QString& name, QWidget* parent)
    : QWidget(parent), _measures(PageMeasures::of(this)), _list(pageList(_measures, this)) {
  setObjectName(name);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_list);
  // The base constructor does not call rebuild(); subclasses such as ProductsTab call it once
  // their own state is set.
  new ViewWidthWatcher(this, [this] { followWidth(); });
}

void ListPage::followWidth() {
  const PageMeasures measures = PageMeasures::of(this);
  // The defaulted == compares all five fields, so a width change that moves no measure skips both
  // the inset update and the rebuild.
  if (measures == _measures) return;
  _measures = measures;
  setPageInsets(_list, _measures);
  rebuild();
}

tavrel::PageList* pageList(const PageMeasures& measures, QWidget* parent) {
  return new tavrel::PageList(insets(measures), parent);
}

void setPageInsets(tavrel::PageList* list, const PageMeasures& measures) { list->setMargins(insets(measures)); }

QLabel* pageText(const QString& text, int pixels, int weight, QWidget* parent, std::optional<QColor> color) {
  auto* label = new tavrel::LeadingLabel(text, pixels, weight, parent);
  if (color) setTextColour(label, *color);
  return label;
}

void setTextColour(QLabel* label, const QColor& colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

QLabel* hintText(const QString& text, int pixels, QWidget* parent) {
  QLabel* label = pageText(text, pixels, QFont::Normal, parent);
  // A palette role rather than a fixed colour, so the hint follows palette changes.
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

tavrel::Card* outlinedCard(QWidget* parent) {
  auto* card = new tavrel::Card(parent);
  card->setCornerRadius(kCardRadius);
  card->setSeparatorBorder(kCardBorderOpacity);
  return card;
}

void followBrightness(QWidget* widget, std::function<void(bool dark)> apply) {
  new BrightnessFollower(widget, std::move(apply));
}

tavrel::FilledButton* brandButton(const QString& text, QWidget* parent) {
  auto* button = new tavrel::FilledButton(text, parent);
  tavrel::ButtonLook look;
  look.fill = QColor::fromRgba(brand::kBrand);
  look.label = QColor(Qt::white);
  button->setLook(look);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace orvessa
