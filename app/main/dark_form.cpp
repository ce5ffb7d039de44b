/*
 * Builds what the dark form pages share: one field look for the dark text fields and the birthday
 * field, makers for the title, error line and main button, and the page frame. A page subclass
 * hands its widgets to setItems in order. Each resize reapplies the top margin from widthForTop,
 * so the column's top inset follows the width.
 */
#include "app/main/dark_form.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/main/app_dates.h"
#include "app/main/mark.h"
#include "app/main/page_parts.h"
#include "app/main/palette.h"
#include "tavrel/ui/controls/app_bar.h"
#include "tavrel/ui/controls/buttons.h"
#include "tavrel/ui/controls/icon_button.h"
#include "tavrel/ui/controls/icons.h"
#include "tavrel/ui/controls/scroll_column.h"

namespace orvessa {

namespace {

constexpr qreal kFieldRadius = 12;

// An icon of the toolkit's set at a fixed size in one colour.
class IconView : public QWidget {
 public:
  // Fixed to a square of `size` and transparent to mouse events, so a tap on the icon reaches the
  // field it sits in.
  IconView(tavrel::IconPainter icon, int size, QColor color, QWidget* parent)
      : QWidget(parent), _icon(std::move(icon)), _color(color) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // The hint equals the fixed size, so a layout gives the icon exactly its square.
  QSize sizeHint() const override { return minimumSize(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The icon is drawn into the widget's whole rectangle in the one colour.
    _icon(&p, QRectF(rect()), _color);
  }

 private:
  tavrel::IconPainter _icon;
  QColor _color;
};

}  // namespace

tavrel::FieldLook darkFieldLook() {
  tavrel::FieldLook look;
  look.border = brand::whiteAt(0.24);
  look.focusedBorder = brand::whiteAt(0.70);
  look.label = brand::whiteAt(0.70);
  look.focusedLabel = brand::whiteAt(0.70);
  look.text = QColor(Qt::white);
  look.placeholder = brand::whiteAt(0.54);
  look.error = QColor::fromRgba(brand::kErrorOnDark);
  look.supporting = brand::whiteAt(0.70);
  look.cornerRadius = kFieldRadius;
  return look;
}

tavrel::TextField* darkTextField(const QString& label, tavrel::InputKind kind, QWidget* parent) {
  auto* field = new tavrel::TextField(label, parent);
  field->setLook(darkFieldLook());
  field->setInputKind(kind);
  return field;
}

BirthdayField::BirthdayField(const I18n& i18n, std::function<void()> onTap, QWidget* parent)
    : tavrel::TapField(i18n.t(QStringLiteral("birthday")), std::move(onTap), parent) {
  setObjectName(QStringLiteral("birthday"));
  setLook(darkFieldLook());
  setTrailing(new IconView(tavrel::calendarIcon(), kIconSize, brand::whiteAt(0.70), this));
  // Starts with no date shown.
  showDate(i18n, std::nullopt);
}

void BirthdayField::showDate(const I18n& i18n, std::optional<QDate> date) {
  setValue(date ? formatAppDate(i18n, *date) : QString(), i18n.t(QStringLiteral("birthday")));
}

QLabel* darkTitle(const QString& text, QWidget* parent) {
  auto* title = new QLabel(text, parent);
  title->setObjectName(QStringLiteral("title"));
  QFont font = title->font();
  font.setPixelSize(28);
  font.setWeight(QFont::DemiBold);
  title->setFont(font);
  title->setWordWrap(true);
  title->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  setTextColour(title, QColor(Qt::white));
  return title;
}

QLabel* darkErrorLine(QWidget* parent) {
  auto* line = new QLabel(parent);
  line->setObjectName(QStringLiteral("error"));
  line->setWordWrap(true);
  // Plain text, so a failure message containing markup is shown literally.
  line->setTextFormat(Qt::PlainText);
  line->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  setTextColour(line, QColor::fromRgba(brand::kErrorOnDark));
  return line;
}

tavrel::FilledButton* darkMainButton(int verticalPadding, QWidget* parent) {
  auto* button = new tavrel::FilledButton(QString(), parent);
  button->setObjectName(QStringLiteral("mainButton"));
  tavrel::ButtonLook look;
  look.fill = QColor::fromRgba(brand::kLightTint);
  look.label = QColor::fromRgba(brand::kBrand);
  look.verticalPadding = verticalPadding;
  button->setLook(look);
  button->setCursor(Qt::PointingHandCursor);
  // Expanding across with a fixed height makes the button span the column's width.
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return button;
}

DarkFormPage::DarkFormPage(const I18n& i18n, std::function<void()> onRefresh, QWidget* parent)
    : QWidget(parent), _onRefresh(std::move(onRefresh)) {
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);

  auto* bar = new tavrel::AppBar(this);
  auto* refresh = new tavrel::IconButton(tavrel::refreshIcon(), i18n.t(QStringLiteral("refresh")), bar);
  refresh->setObjectName(QStringLiteral("refresh"));
  refresh->setColor(QColor(Qt::white));
  // The refresh action may be empty; a click then does nothing.
  connect(refresh, &QAbstractButton::clicked, this, [this] {
    if (_onRefresh) _onRefresh();
  });
  bar->addAction(refresh);
  _refresh = refresh;
  page->addWidget(bar);

  // Starts with the narrow top inset; applyTopMargin replaces it on every resize.
  _scroll = new tavrel::ScrollColumn(kColumnMaxWidth, QMargins(kMargin, kTopNarrow, kMargin, kMargin), this);
  _scroll->setObjectName(QStringLiteral("formScroll"));
  page->addWidget(_scroll, 1);
}

void DarkFormPage::setItems(const QList<Item>& items) {
  QVBoxLayout* column = _scroll->column();
  while (QLayoutItem* item = column->takeAt(0)) delete item;
  QList<QWidget*> now;
  for (const Item& item : items) {
    int gap = item.gapAbove;
    // A field's gap is reduced by the top of its outline box, so it is measured to the outline:
    // gapAbove 16 with the box starting 8 down adds 8.
    if (auto* field = qobject_cast<tavrel::OutlinedField*>(item.widget)) gap -= field->boxRect().top();
    // No spacing goes before the first item, nor where the reduced gap is zero or less.
    if (!now.isEmpty() && gap > 0) column->addSpacing(gap);
    column->addWidget(item.widget);
    item.widget->show();
    now.append(item.widget);
  }
  // Direct children of the column left out of `items` are hidden, not deleted, so a later call can
  // show them again.
  for (QWidget* widget : _scroll->columnWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!now.contains(widget)) widget->hide();
  }
}

void DarkFormPage::applyTopMargin() {
  // A width of 700 gives 64, 699 gives 48.
  _top = widthForTop() >= kWideTopFrom ? kTopWide : kTopNarrow;
  _scroll->setMargins(QMargins(kMargin, _top, kMargin, kMargin));
}

void DarkFormPage::paintEvent(QPaintEvent*) { paintDarkPage(this); }

void DarkFormPage::resizeEvent(QResizeEvent* event) {
  // The base handling runs first, then the margin follows the new size.
  QWidget::resizeEvent(event);
  applyTopMargin();
}

}  // namespace orvessa
