/*
 * Shows a modal date picker as a layer over a window. DatePicker::show creates a DatePickerOverlay
 * covering the window, which dims it, centres a card and emits closed once, an invalid date
 * meaning dismissed. The overlay holds the state (selected date, shown month, the first and last
 * dates, year mode), and refresh pushes it into the header, the month row, the day grid and the
 * year list. Both grids call back into select, pickYear and confirm, which change the state and
 * refresh again. After finishing, the overlay hides, handing the focus back, and deletes itself
 * later; show awaits the queued closed signal in a coroutine.
 */
#include "tavrel/ui/date_picker/date_picker.h"

#include <qcorosignal.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTranslator>
#include <QVBoxLayout>
#include <memory>

#include "tavrel/services/date/date_format.h"
#include "tavrel/ui/controls/buttons.h"
#include "tavrel/ui/controls/icon_button.h"
#include "tavrel/ui/controls/icons.h"
#include "tavrel/ui/theme/theme.h"

namespace tavrel {
namespace {

constexpr qreal kCardRadius = 28;
constexpr int kCardMargin = 24;
constexpr int kHeaderHeight = 120;
constexpr int kMonthRowHeight = 52;
constexpr int kGridSide = 12;
constexpr int kRows = 6;
constexpr int kYearColumns = 3;
constexpr int kYearRowHeight = 52;
constexpr QSize kYearChip(72, 36);
constexpr QRgb kScrim = 0x8A000000;  // black at 54 %
constexpr double kHoverOpacity = 0.08;
constexpr double kDisabledOpacity = 0.38;

// fromRgba keeps the alpha of the scheme's value, which QColor's QRgb constructor would set to
// opaque.
QColor rgba(QRgb value) { return QColor::fromRgba(value); }

// Scales the colour's own alpha: an opaque colour at 0.08 gets alpha 0.08, a half-transparent one
// gets 0.04.
QColor withOpacity(QColor color, double opacity) {
  color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
  return color;
}

// Layouts keep their margins' sides; the card's are given from the leading edge.
QMargins fromLeading(const QWidget* widget, int leading, int top, int trailing, int bottom) {
  // In right-to-left, fromLeading(widget, 24, 16, 12, 12) gives QMargins(12, 16, 24, 12), so the
  // 24 lands on the right, the leading side.
  return widget->layoutDirection() == Qt::RightToLeft ? QMargins(trailing, top, leading, bottom)
                                                      : QMargins(leading, top, trailing, bottom);
}

QFont pixelFont(const QWidget* widget, int pixels, QFont::Weight weight = QFont::Normal) {
  QFont f = widget->font();
  f.setPixelSize(pixels);
  f.setWeight(weight);
  return f;
}

// The picker's own texts that Qt does not translate, in English, Arabic and Hebrew.
enum class PickerText { selectDate, previousMonth, nextMonth };

// Any language but Arabic and Hebrew gets the English text.
QString pickerText(const QLocale& locale, PickerText text) {
  struct Texts {
    const char16_t* english;
    const char16_t* arabic;
    const char16_t* hebrew;
  };
  static const Texts table[] = {
      {u"Select date", u"\u0627\u062E\u062A\u064A\u0627\u0631 \u0627\u0644\u062A\u0627\u0631\u064A\u062E",
       u"\u05D1\u05D7\u05D9\u05E8\u05EA \u05EA\u05D0\u05E8\u05D9\u05DA"},
      {u"Previous month", u"\u0627\u0644\u0634\u0647\u0631 \u0627\u0644\u0633\u0627\u0628\u0642",
       u"\u05D4\u05D7\u05D5\u05D3\u05E9 \u05D4\u05E7\u05D5\u05D3\u05DD"},
      {u"Next month", u"\u0627\u0644\u0634\u0647\u0631 \u0627\u0644\u062A\u0627\u0644\u064A",
       u"\u05D4\u05D7\u05D5\u05D3\u05E9 \u05D4\u05D1\u05D0"},
  };
  // Rows are picked by the enum's value, so the table's rows must follow the order of PickerText.
  const Texts& row = table[static_cast<int>(text)];
  switch (locale.language()) {
    case QLocale::Arabic:
      return QString::fromUtf16(row.arabic);
    case QLocale::Hebrew:
      return QString::fromUtf16(row.hebrew);
    default:
      return QString::fromUtf16(row.english);
  }
}

// Resumes the awaiting picker. It lives in the picker's coroutine frame, so nobody else can
// delete it while it is awaited; the layer reaches it only through a queued connection.
class PickerResult : public QObject {
  Q_OBJECT

 Q_SIGNALS:
  void done(QDate date);
};

// The card: paints its own rounded background from its palette's Window colour.
class Card : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // Only the rounded shape is filled; the corners outside it show the scrim beneath.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(QPalette::Window));
    p.drawRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
  }
};

// A line one pixel high in the scheme's outline-variant colour.
class Divider : public QWidget {
 public:
  explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), rgba(Theme::of(this).scheme().outlineVariant));
  }
};

// A button painted by its owner; it only tracks the mouse for the hover layer.
class PaintedButton : public QAbstractButton {
 public:
  explicit PaintedButton(QWidget* parent) : QAbstractButton(parent) { setAttribute(Qt::WA_Hover); }

 protected:
  bool hovered() const { return _hovered; }
  // The hover flag only feeds the painting of subclasses.
  void enterEvent(QEnterEvent* event) override {
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
  }
  void leaveEvent(QEvent* event) override {
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
  }

 private:
  bool _hovered = false;
};

// The month and year with a drop-down triangle; opens and closes the year list.
class MonthYearButton : public PaintedButton {
 public:
  // Tab focus only: a click opens the year list without taking the focus.
  explicit MonthYearButton(QWidget* parent) : PaintedButton(parent) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  void setOpen(bool open) {
    _open = open;
    update();
  }
  QSize sizeHint() const override {
    const QFontMetrics fm(pixelFont(this, 14, QFont::Medium));
    // The width is a 12-pixel inset, the text, a 4-pixel gap, an 18-pixel arrow and 8 pixels at
    // the end, the same boxes paintEvent draws in; a text 100 wide gives 142.
    return {12 + fm.horizontalAdvance(text()) + 4 + 18 + 8, 40};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = rgba(Theme::of(this).scheme().onSurfaceVariant);
    // A pill-shaped state layer: 0.10 while focused or pressed, kHoverOpacity while only hovered.
    if (hovered() || hasFocus() || isDown()) {
      p.setPen(Qt::NoPen);
      p.setBrush(withOpacity(ink, hasFocus() || isDown() ? 0.10 : kHoverOpacity));
      p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
    const QFont f = pixelFont(this, 14, QFont::Medium);
    const QFontMetrics fm(f);
    // The boxes are laid out left to right and then mirrored by visualRect, so in right-to-left
    // the arrow sits left of the text.
    const QRect textBox(12, 0, fm.horizontalAdvance(text()), height());
    const QRect arrowBox(textBox.right() + 1 + 4, (height() - 18) / 2, 18, 18);
    p.setFont(f);
    p.setPen(ink);
    p.drawText(QStyle::visualRect(layoutDirection(), rect(), textBox),
               Qt::AlignVCenter | Qt::TextDontClip | Qt::AlignHCenter, text());
    dropDownIcon(_open)(&p, QStyle::visualRect(layoutDirection(), rect(), arrowBox), ink);
  }

 private:
  bool _open = false;
};

// One day of the grid: round, filled in primary when selected, outlined when it is today.
class DayCell : public PaintedButton {
 public:
  // Days never take the focus: the grid holds it and moves the selection with the keys.
  explicit DayCell(QWidget* parent) : PaintedButton(parent) { setFocusPolicy(Qt::NoFocus); }
  QDate date;
  bool selected = false;
  bool today = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    // Cells outside the month have no date and paint nothing.
    if (!date.isValid()) return;
    const ColorScheme& s = Theme::of(this).scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const qreal r = DatePickerOverlay::kDayCircle / 2.0;
    QColor ink = rgba(s.onSurface);
    if (selected) {
      p.setPen(Qt::NoPen);
      p.setBrush(rgba(s.primary));
      p.drawEllipse(centre, r, r);
      ink = rgba(s.onPrimary);
    } else if (today) {
      p.setPen(QPen(rgba(s.primary), 1));
      p.setBrush(Qt::NoBrush);
      // The radius is cut by half a pixel so the 1-pixel ring stays inside the circle.
      p.drawEllipse(centre, r - 0.5, r - 0.5);
      ink = rgba(s.primary);
    }
    // A disabled day is drawn faded whatever its selected or today state.
    if (!isEnabled()) ink = withOpacity(rgba(s.onSurface), kDisabledOpacity);
    // The state layer uses the ink, so on the selected day it tints in onPrimary over the primary
    // fill.
    if (isEnabled() && (hovered() || isDown())) {
      p.setPen(Qt::NoPen);
      p.setBrush(withOpacity(ink, isDown() ? 0.10 : kHoverOpacity));
      p.drawEllipse(centre, r, r);
    }
    p.setFont(pixelFont(this, 16));
    p.setPen(ink);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextDontClip, text());
  }
};

// One year of the year list: a stadium chip, filled in primary when it is the selected year.
class YearChip : public PaintedButton {
 public:
  YearChip(int year, QWidget* parent) : PaintedButton(parent), year(year) { setFocusPolicy(Qt::NoFocus); }
  const int year;
  bool selected = false;
  bool focused = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& s = Theme::of(this).scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The chip keeps its fixed size, centred in the cell however wide the column is.
    const QRectF chip(QRectF(rect()).center() - QPointF(kYearChip.width() / 2.0, kYearChip.height() / 2.0),
                      QSizeF(kYearChip));
    const qreal radius = chip.height() / 2;
    QColor ink = rgba(s.onSurfaceVariant);
    if (selected) {
      p.setPen(Qt::NoPen);
      p.setBrush(rgba(s.primary));
      p.drawRoundedRect(chip, radius, radius);
      ink = rgba(s.onPrimary);
    }
    if (!isEnabled()) ink = withOpacity(rgba(s.onSurface), kDisabledOpacity);
    // The keyboard focus looks like a press plus a 2-pixel primary outline, inset by a pixel so
    // the pen stays in the chip.
    if (isEnabled() && (hovered() || isDown() || focused)) {
      p.setPen(focused ? QPen(rgba(s.primary), 2) : Qt::NoPen);
      p.setBrush(withOpacity(ink, isDown() || focused ? 0.10 : kHoverOpacity));
      p.drawRoundedRect(chip.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
    p.setFont(pixelFont(this, 16));
    p.setPen(ink);
    p.drawText(chip, Qt::AlignCenter | Qt::TextDontClip, text());
  }
};

// The weekday initials over the grid's columns.
class WeekdayRow : public QWidget {
 public:
  explicit WeekdayRow(QWidget* parent) : QWidget(parent) {
    setFixedHeight(DatePickerOverlay::kCell);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  QStringList labels;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(pixelFont(this, 16));
    p.setPen(rgba(Theme::of(this).scheme().onSurface));
    const int cell = DatePickerOverlay::kCell;
    // The same centring as the day grid's columns, so each initial stands over its column of days.
    const int left = (width() - 7 * cell) / 2;
    for (int column = 0; column < labels.size(); ++column) {
      const QRect box(left + column * cell, 0, cell, height());
      // Mirrored, so in right-to-left the locale's first weekday is the rightmost.
      p.drawText(QStyle::visualRect(layoutDirection(), rect(), box), Qt::AlignCenter | Qt::TextDontClip,
                 labels[column]);
    }
  }
};

// Catalogues are cached per locale name for the program's life; a failed load caches a null
// pointer, so it is not tried again.
QTranslator* translatorFor(const QLocale& locale) {
  static QHash<QString, std::shared_ptr<QTranslator>> translators;
  const QString key = locale.name();
  if (auto it = translators.constFind(key); it != translators.cend()) return it->get();
  auto translator = std::make_shared<QTranslator>();
  // Loads Qt's own qtbase catalogue for the locale from Qt's translations directory.
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    translator.reset();
  }
  translators.insert(key, translator);
  return translator.get();
}

}  // namespace

// Looks the button text up under the QPlatformTheme context; with no catalogue, or no translation
// in it, the English source is returned.
QString toolkitButtonText(const QLocale& locale, const char* source) {
  if (QTranslator* translator = translatorFor(locale)) {
    const QString text = translator->translate("QPlatformTheme", source);
    if (!text.isEmpty()) return text;
  }
  return QString::fromUtf8(source);
}

// The days of the shown month in 6 rows of 7 cells, from the leading edge; takes the keyboard.
class DatePickerOverlay::DayGrid : public QWidget {
 public:
  // The cells are made once and reused for every month; the grid's parent is the card.
  explicit DayGrid(DatePickerOverlay* picker) : QWidget(picker->_card), _picker(picker) {
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(kRows * kCell);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (int i = 0; i < 7 * kRows; ++i) {
      auto* cell = new DayCell(this);
      // A click drops the keyboard ring, selects the day and gives the grid the focus, so the
      // arrow keys go on from the clicked day.
      connect(cell, &QAbstractButton::clicked, this, [this, cell] {
        _keyboard = false;
        _picker->select(cell->date);
        setFocus(Qt::MouseFocusReason);
      });
      _cells.append(cell);
    }
  }

  // Null when the date is not in the shown month.
  DayCell* cellOf(QDate date) const {
    for (DayCell* cell : _cells) {
      if (cell->date.isValid() && cell->date == date) return cell;
    }
    return nullptr;
  }

  // Fills the cells for the picker's shown month; cells before the first and after the last day
  // stay empty.
  void refill() {
    const QDate month = _picker->_shown;
    // The number of empty cells before day 1, as _shown is a month's first day: a month that
    // starts on Wednesday (3) gives 2 with Monday (1) as first day and (3 - 7 + 7) % 7 = 3 with
    // Sunday (7).
    const int lead = (month.dayOfWeek() - _picker->_firstDay + 7) % 7;
    for (int i = 0; i < _cells.size(); ++i) {
      DayCell* cell = _cells[i];
      // With a lead of 2, cells 0 and 1 stay empty and cell 2 holds day 1.
      const int day = i - lead + 1;
      if (day < 1 || day > month.daysInMonth()) {
        cell->date = QDate();
        cell->setText(QString());
        cell->setAccessibleName(QString());
        cell->setEnabled(false);
        cell->hide();
        continue;
      }
      const QDate date(month.year(), month.month(), day);
      // The texts are formatted again only when a cell's date changes; the selected and today
      // flags are set on every refill.
      const bool changedDate = cell->date != date;
      cell->date = date;
      cell->selected = date == _picker->_selected;
      cell->today = date == _picker->_today;
      if (changedDate) {
        cell->setText(DateFormat::formatSkeleton(date, _picker->_locale, QStringLiteral("d")));
        cell->setAccessibleName(DateFormat::formatSkeleton(date, _picker->_locale, QStringLiteral("yMMMMEEEEd")));
      }
      // Days outside the first and last dates are shown but cannot be picked.
      cell->setEnabled(date >= _picker->_first && date <= _picker->_last);
      cell->show();
      cell->update();
    }
    place();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    place();
  }
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) place();
  }
  void focusInEvent(QFocusEvent* event) override {
    QWidget::focusInEvent(event);
    // Tab or Backtab turns the keyboard ring on; a focus taken by a click or by opening does not.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) _keyboard = true;
    update();
  }
  void keyPressEvent(QKeyEvent* event) override {
    // In right-to-left the next day stands to the left, so Left moves forward.
    const int ahead = layoutDirection() == Qt::RightToLeft ? -1 : 1;
    _keyboard = true;
    switch (event->key()) {
      case Qt::Key_Left:
        _picker->moveSelectionByDays(-ahead);
        break;
      case Qt::Key_Right:
        _picker->moveSelectionByDays(ahead);
        break;
      // Up and Down move a week, staying in the same column.
      case Qt::Key_Up:
        _picker->moveSelectionByDays(-7);
        break;
      case Qt::Key_Down:
        _picker->moveSelectionByDays(7);
        break;
      case Qt::Key_PageUp:
        _picker->moveSelectionByMonths(-1);
        break;
      case Qt::Key_PageDown:
        _picker->moveSelectionByMonths(1);
        break;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        _picker->confirm();
        break;
      default:
        // Other keys, Escape and Tab among them, go on to the overlay.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
  }
  void paintEvent(QPaintEvent*) override {
    // Cells paint themselves; the grid adds only the ring, while it has the focus and the keyboard
    // is in use.
    if (!hasFocus() || !_keyboard) return;
    // The keyboard's place, once the keyboard is in use: a ring around the selected day.
    DayCell* cell = cellOf(_picker->_selected);
    if (!cell) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(rgba(Theme::of(this).scheme().primary), 2));
    const QPointF centre = QRectF(cell->geometry()).center();
    // The ring lies 3 pixels outside the day circle; cell geometry is in grid coordinates, as the
    // cells are the grid's children.
    const qreal r = kDayCircle / 2.0 + 3;
    p.drawEllipse(centre, r, r);
  }

 private:
  void place() {
    // Seven columns of kCell, centred, with the leftover width split on both sides.
    const int left = (width() - 7 * kCell) / 2;
    for (int i = 0; i < _cells.size(); ++i) {
      const QRect box(left + (i % 7) * kCell, (i / 7) * kCell, kCell, kCell);
      _cells[i]->setGeometry(QStyle::visualRect(layoutDirection(), rect(), box));
    }
  }

  DatePickerOverlay* _picker;
  QList<DayCell*> _cells;
  bool _keyboard = false;
};

// Every year of the range, three to a row; the keyboard moves a focus chip and Enter picks it.
class DatePickerOverlay::YearGrid : public QWidget {
 public:
  // One chip for each year from the first to the last date's year, fixed when the picker is built.
  // The grid starts without a parent; the scroll area takes it.
  YearGrid(DatePickerOverlay* picker, QWidget* parent) : QWidget(parent), _picker(picker) {
    setFocusPolicy(Qt::StrongFocus);
    for (int year = picker->_first.year(); year <= picker->_last.year(); ++year) {
      auto* chip = new YearChip(year, this);
      chip->setText(DateFormat::formatSkeleton(QDate(year, 1, 1), picker->_locale, QStringLiteral("y")));
      connect(chip, &QAbstractButton::clicked, this, [this, year] { _picker->pickYear(year); });
      _chips.append(chip);
    }
    // Rows rounded up: ten years at three to a row give 4 rows.
    const int rows = (static_cast<int>(_chips.size()) + kYearColumns - 1) / kYearColumns;
    setFixedHeight(rows * kYearRowHeight);
  }

  YearChip* chipOf(int year) const {
    // Chips are in year order, so the offset from the first year is the index; null outside the
    // range.
    const int i = year - _picker->_first.year();
    return i >= 0 && i < _chips.size() ? _chips[i] : nullptr;
  }

  void refill() {
    // Each refresh moves the focus chip back to the selected year.
    _focusYear = _picker->_selected.year();
    for (YearChip* chip : _chips) {
      chip->selected = chip->year == _picker->_selected.year();
      chip->focused = false;
      chip->update();
    }
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // Columns share the width equally; what integer division leaves over stays at the end of each
    // row.
    const int column = width() / kYearColumns;
    for (int i = 0; i < _chips.size(); ++i) {
      const QRect box((i % kYearColumns) * column, (i / kYearColumns) * kYearRowHeight, column, kYearRowHeight);
      _chips[i]->setGeometry(QStyle::visualRect(layoutDirection(), rect(), box));
    }
  }
  void focusInEvent(QFocusEvent* event) override {
    QWidget::focusInEvent(event);
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) _keyboard = true;
    // Applying the focus year again shows the focus look when it applies and scrolls the chip into
    // view.
    setFocusYear(_focusYear);
  }
  // The look goes, but the focus year stays for when the focus comes back.
  void focusOutEvent(QFocusEvent* event) override {
    QWidget::focusOutEvent(event);
    if (YearChip* chip = chipOf(_focusYear)) {
      chip->focused = false;
      chip->update();
    }
  }
  // Like the day grid, the left and right keys swap in right-to-left; Up and Down move a whole row
  // of three.
  void keyPressEvent(QKeyEvent* event) override {
    const int ahead = layoutDirection() == Qt::RightToLeft ? -1 : 1;
    _keyboard = true;
    switch (event->key()) {
      case Qt::Key_Left:
        setFocusYear(_focusYear - ahead);
        break;
      case Qt::Key_Right:
        setFocusYear(_focusYear + ahead);
        break;
      case Qt::Key_Up:
        setFocusYear(_focusYear - kYearColumns);
        break;
      case Qt::Key_Down:
        setFocusYear(_focusYear + kYearColumns);
        break;
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Space:
        // Enter, Return and Space all pick the year in focus and go back to the days.
        _picker->pickYear(_focusYear);
        break;
      default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
  }

 private:
  void setFocusYear(int year) {
    // Moves stop at the range ends: with 2020 as first year, Up from 2021 gives 2018, kept at
    // 2020.
    year = std::clamp(year, _picker->_first.year(), _picker->_last.year());
    if (YearChip* old = chipOf(_focusYear)) {
      old->focused = false;
      old->update();
    }
    _focusYear = year;
    if (YearChip* chip = chipOf(year)) {
      // The look shows only with the focus and keyboard use, so a year list opened by a click
      // shows none until a key is pressed.
      chip->focused = hasFocus() && _keyboard;
      chip->update();
      // The vertical margin of half a row keeps some of the neighbouring rows in view.
      if (_picker->_yearScroll) _picker->_yearScroll->ensureWidgetVisible(chip, 0, kYearRowHeight / 2);
    }
  }

  DatePickerOverlay* _picker;
  QList<YearChip*> _chips;
  int _focusYear = 0;
  bool _keyboard = false;
};

DatePickerOverlay::DatePickerOverlay(QWidget* window, QDate initial, QDate first, QDate last, QLocale locale)
    : QWidget(window),
      _first(first),
      _last(last < first ? first : last),
      _today(QDate::currentDate()),
      _locale(locale),
      _firstDay(DateFormat::firstDayOfWeek(locale)),
      _card(new Card(this)) {
  // A starting date outside the range opens on the nearest end of it.
  _initial = initial.isValid() ? clampToRange(initial) : _first;
  // _shown is always the first day of a month; select and showMonthStep keep it so.
  _selected = _initial;
  _shown = QDate(_selected.year(), _selected.month(), 1);
  // The locale is set on the overlay so its children inherit it.
  setLocale(locale);
  // The whole card mirrors with the picker's language, whatever the window's own direction.
  setLayoutDirection(locale.textDirection());
  // The scrim is translucent, so Qt fills no background under it and the window stays visible,
  // dimmed.
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::StrongFocus);

  const Theme theme = Theme::of(window);
  const ColorScheme& s = theme.scheme();
  QPalette cardPalette = theme.palette();
  // Only the Active and Inactive groups take the card colours; the Disabled group stays as the
  // theme set it.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    cardPalette.setColor(group, QPalette::Window, rgba(s.surfaceContainerHigh));
    cardPalette.setColor(group, QPalette::Base, rgba(s.surfaceContainerHigh));
    cardPalette.setColor(group, QPalette::WindowText, rgba(s.onSurfaceVariant));
  }
  _card->setPalette(cardPalette);

  // Header: the help text and the chosen date, large.
  auto* header = new QWidget(_card);
  header->setFixedHeight(kHeaderHeight);
  auto* headerColumn = new QVBoxLayout(header);
  headerColumn->setContentsMargins(fromLeading(this, 24, 16, 12, 12));
  headerColumn->setSpacing(0);
  _help = new QLabel(pickerText(locale, PickerText::selectDate), header);
  _help->setFont(pixelFont(this, 14, QFont::Medium));
  _headline = new QLabel(header);
  _headline->setFont(pixelFont(this, 32));
  for (QLabel* label : {_help, _headline}) {
    label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    label->setForegroundRole(QPalette::WindowText);
  }
  headerColumn->addWidget(_help);
  headerColumn->addStretch(1);
  headerColumn->addWidget(_headline);

  // The month and year row.
  auto* monthRow = new QWidget(_card);
  monthRow->setFixedHeight(kMonthRowHeight);
  auto* monthLayout = new QHBoxLayout(monthRow);
  monthLayout->setContentsMargins(fromLeading(this, 12, 0, 4, 0));
  monthLayout->setSpacing(0);
  _monthYear = new MonthYearButton(monthRow);
  connect(_monthYear, &QAbstractButton::clicked, this, [this] { setYearMode(!_yearMode); });
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // Previous points to the leading side, next to the trailing side.
  _previous = new IconButton(chevronIcon(rtl), pickerText(locale, PickerText::previousMonth), monthRow);
  _next = new IconButton(chevronIcon(!rtl), pickerText(locale, PickerText::nextMonth), monthRow);
  for (IconButton* button : {_previous, _next}) button->setColor(rgba(s.onSurfaceVariant));
  connect(_previous, &QAbstractButton::clicked, this, [this] { showMonthStep(-1); });
  connect(_next, &QAbstractButton::clicked, this, [this] { showMonthStep(1); });
  monthLayout->addWidget(_monthYear);
  monthLayout->addStretch(1);
  monthLayout->addWidget(_previous);
  monthLayout->addWidget(_next);

  // The weekday initials from ICU, from the locale's first day on.
  auto* weekdays = new WeekdayRow(_card);
  // The offset counts from that Monday to the locale's first day and on: with Sunday (7) first, i
  // = 0 gives 6 days, 7 January 2001, a Sunday; the narrow form of the weekday is formatted.
  for (int i = 0; i < 7; ++i) {
    // 1 January 2001 was a Monday.
    const QDate day = QDate(2001, 1, 1).addDays((_firstDay - 1 + i) % 7);
    weekdays->labels << DateFormat::formatSkeleton(day, locale, QStringLiteral("EEEEE"));
  }
  _weekdays = weekdays;
  _grid = new DayGrid(this);

  _yearScroll = new QScrollArea(_card);
  _yearScroll->setFrameShape(QFrame::NoFrame);
  _yearScroll->setWidgetResizable(true);
  _yearScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The list scrolls by wheel and keyboard; no bar beside it.
  _yearScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The year list is as high as the weekday row and the day grid together, so switching modes
  // keeps the card's height.
  _yearScroll->setFixedHeight(kCell + kRows * kCell);
  _yearScroll->viewport()->setAutoFillBackground(false);
  // setWidget puts the grid into the scroll area, which then owns it.
  _years = new YearGrid(this, nullptr);
  _yearScroll->setWidget(_years);
  _years->setAutoFillBackground(false);
  _yearScroll->hide();

  // The button texts need _locale, which the initialiser list has already set.
  _cancel = new TextButton(cancelText(), _card);
  _ok = new TextButton(okText(), _card);
  connect(_cancel, &QAbstractButton::clicked, this, &DatePickerOverlay::dismiss);
  connect(_ok, &QAbstractButton::clicked, this, &DatePickerOverlay::confirm);
  auto* actions = new QHBoxLayout;
  actions->setContentsMargins(12, 8, 12, 12);
  actions->setSpacing(8);
  actions->addStretch(1);
  actions->addWidget(_cancel);
  actions->addWidget(_ok);

  // Top to bottom: header, divider, month row, the weekdays with the grid or the year list, then
  // the action buttons.
  auto* column = new QVBoxLayout(_card);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(header);
  column->addWidget(new Divider(_card));
  column->addWidget(monthRow);
  auto* gridBox = new QVBoxLayout;
  gridBox->setContentsMargins(kGridSide, 0, kGridSide, 0);
  gridBox->setSpacing(0);
  gridBox->addWidget(_weekdays);
  gridBox->addWidget(_grid);
  gridBox->addWidget(_yearScroll);
  column->addLayout(gridBox);
  column->addLayout(actions);

  // Texts are filled before the first sizing; the filter on the window keeps the layer fitted as
  // the window resizes.
  refresh();
  window->installEventFilter(this);
  fitToWindow();
}

DatePickerOverlay::~DatePickerOverlay() {
  // Gone without an answer (its window closed): the caller still hears "dismissed".
  if (!_done) {
    _done = true;
    Q_EMIT closed(QDate());
  }
}

QString DatePickerOverlay::helpText() const { return _help->text(); }
QString DatePickerOverlay::headlineText() const { return _headline->text(); }
QString DatePickerOverlay::monthYearText() const { return _monthYear->text(); }
// _weekdays is always a WeekdayRow, made in the constructor.
QStringList DatePickerOverlay::weekdayLabels() const { return static_cast<WeekdayRow*>(_weekdays)->labels; }
QString DatePickerOverlay::okText() const { return toolkitButtonText(_locale, "OK"); }
QString DatePickerOverlay::cancelText() const { return toolkitButtonText(_locale, "Cancel"); }

QWidget* DatePickerOverlay::dayGrid() const { return _grid; }
// Null when the date is not in the shown month.
QAbstractButton* DatePickerOverlay::dayButton(QDate date) const { return _grid->cellOf(date); }
QAbstractButton* DatePickerOverlay::yearButton(int year) const { return _years->chipOf(year); }
QAbstractButton* DatePickerOverlay::monthYearButton() const { return _monthYear; }
QAbstractButton* DatePickerOverlay::previousMonthButton() const { return _previous; }
QAbstractButton* DatePickerOverlay::nextMonthButton() const { return _next; }
QAbstractButton* DatePickerOverlay::okButton() const { return _ok; }
QAbstractButton* DatePickerOverlay::cancelButton() const { return _cancel; }

// Invalid or out-of-range dates change nothing and return false; otherwise the shown month follows
// the selection.
bool DatePickerOverlay::select(QDate date) {
  if (!date.isValid() || date < _first || date > _last) return false;
  _selected = date;
  _shown = QDate(date.year(), date.month(), 1);
  refresh();
  return true;
}

// Steps past an end stop on it: with the last date 10 March, a week on from 8 March gives 15
// March, kept at 10 March.
void DatePickerOverlay::moveSelectionByDays(int days) { select(clampToRange(_selected.addDays(days))); }

// QDate::addMonths clips the day to the new month's length, so 31 January plus one month is the
// last day of February.
void DatePickerOverlay::moveSelectionByMonths(int months) { select(clampToRange(_selected.addMonths(months))); }

void DatePickerOverlay::showMonthStep(int months) {
  const QDate month = _shown.addMonths(months);
  // Only months that hold at least one day of the range.
  if (month.addMonths(1).addDays(-1) < _first || month > _last) return;
  _shown = month;
  refresh();
}

// The focus moves to whichever grid is shown, so the keyboard goes on there; the selected year is
// scrolled into view with a margin.
void DatePickerOverlay::setYearMode(bool years) {
  if (years == _yearMode) return;
  _yearMode = years;
  refresh();
  if (years) {
    _years->setFocus(Qt::OtherFocusReason);
    if (QAbstractButton* chip = yearButton(_selected.year())) _yearScroll->ensureWidgetVisible(chip, 0, 2 * kCell);
  } else {
    _grid->setFocus(Qt::OtherFocusReason);
  }
}

void DatePickerOverlay::pickYear(int year) {
  // The day is cut to the target month's length: 29 February 2024 with 2023 picked becomes 28
  // February 2023, which is then kept in range.
  const int day = std::min(_selected.day(), QDate(year, _selected.month(), 1).daysInMonth());
  select(clampToRange(QDate(year, _selected.month(), day)));
  setYearMode(false);
}

void DatePickerOverlay::refresh() {
  _headline->setText(DateFormat::formatSkeleton(_selected, _locale, QStringLiteral("MMMEd")));
  _monthYear->setText(DateFormat::formatSkeleton(_shown, _locale, QStringLiteral("yMMMM")));
  _monthYear->updateGeometry();
  _monthYear->setAccessibleName(_monthYear->text());
  _grid->setAccessibleName(_monthYear->text());
  static_cast<MonthYearButton*>(_monthYear)->setOpen(_yearMode);
  // With _shown on a month's first day, Previous is enabled only when the first date lies in an
  // earlier month, and Next only when the next month starts on or before the last date.
  _previous->setEnabled(_shown > _first);
  _next->setEnabled(_shown.addMonths(1) <= _last);
  _previous->setVisible(!_yearMode);
  _next->setVisible(!_yearMode);
  _weekdays->setVisible(!_yearMode);
  _grid->setVisible(!_yearMode);
  _yearScroll->setVisible(_yearMode);
  // Both grids are refilled even while hidden, so switching modes shows the current state.
  _grid->refill();
  _grid->update();
  _years->refill();
}

void DatePickerOverlay::confirm() { finish(_selected); }
void DatePickerOverlay::dismiss() { finish(QDate()); }

// _done makes closed fire at most once, here or in the destructor; hiding hands the focus back
// before the deferred delete.
void DatePickerOverlay::finish(QDate date) {
  if (_done) return;
  _done = true;
  Q_EMIT closed(date);
  hide();
  deleteLater();
}

// The layer covers the whole window; the card keeps kCardMargin free on each side where it can: a
// window 400 wide gives a card at most 352 wide, and the height is the card's hint, capped the
// same way, centred.
void DatePickerOverlay::fitToWindow() {
  const QWidget* window = parentWidget();
  setGeometry(window->rect());
  const QSize hint = _card->sizeHint();
  const int width = std::min(kCardWidth, std::max(0, window->width() - 2 * kCardMargin));
  const int height = std::min(hint.height(), std::max(0, window->height() - 2 * kCardMargin));
  _card->setGeometry((window->width() - width) / 2, (window->height() - height) / 2, width, height);
}

bool DatePickerOverlay::eventFilter(QObject* watched, QEvent* event) {
  // The layer follows every resize of the window it covers.
  if (watched == parentWidget() && event->type() == QEvent::Resize) fitToWindow();
  return QWidget::eventFilter(watched, event);
}

void DatePickerOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The scrim is painted over the whole layer; the card paints over it.
  p.fillRect(rect(), QColor::fromRgba(kScrim));
}

void DatePickerOverlay::mousePressEvent(QMouseEvent* event) {
  // Everything under the layer is out of reach; a tap on the dimmed part dismisses.
  if (!_card->geometry().contains(event->position().toPoint())) dismiss();
  event->accept();
}

void DatePickerOverlay::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      dismiss();
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter presses the focused button (Cancel cancels), anywhere else it confirms.
      if (auto* button = qobject_cast<QAbstractButton*>(focusWidget()); button && isAncestorOf(button)) {
        button->click();
      } else {
        confirm();
      }
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

// Returning true keeps Qt from moving the focus itself; the walk along the focus chain is bounded
// at 1000 steps.
bool DatePickerOverlay::focusNextPrevChild(bool next) {
  // Tab moves around the card only, never to the widgets the layer covers.
  QWidget* current = focusWidget();
  QWidget* candidate = current ? (next ? current->nextInFocusChain() : current->previousInFocusChain()) : nullptr;
  for (int guard = 0; candidate && guard < 1000; ++guard) {
    // A candidate must lie inside the layer, be visible in it, be enabled and accept Tab focus.
    if (isAncestorOf(candidate) && candidate->isVisibleTo(this) && candidate->isEnabled() &&
        (candidate->focusPolicy() & Qt::TabFocus)) {
      candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
    candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
  }
  // With no candidate found, the focus stays where it is.
  return true;
}

void DatePickerOverlay::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Raised so the layer covers the window's other children.
  raise();
  // Remembered so hideEvent can hand the focus back when the picker closes.
  _previousFocus = QApplication::focusWidget();
  // The day grid takes the focus at once, so the arrow keys work on opening.
  _grid->setFocus(Qt::PopupFocusReason);
}

void DatePickerOverlay::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (_previousFocus) _previousFocus->setFocus(Qt::PopupFocusReason);
}

// With no window for the context, the call returns nothing at once and shows no picker.
QCoro::Task<std::optional<QDate>> DatePicker::show(QWidget* context, QDate initial, QDate first, QDate last,
                                                   QLocale locale) {
  QWidget* window = context ? context->window() : nullptr;
  if (!window) co_return std::nullopt;
  PickerResult result;
  auto* overlay = new DatePickerOverlay(window, initial, first, last, locale);
  // Queued, so the coroutine resumes from the event loop after finish, or the destructor, has
  // returned.
  QObject::connect(overlay, &DatePickerOverlay::closed, &result, &PickerResult::done, Qt::QueuedConnection);
  overlay->show();
  const QDate picked = co_await qCoro(&result, &PickerResult::done);
  // An invalid date is the dismissal, given to the caller as nullopt.
  if (!picked.isValid()) co_return std::nullopt;
  co_return picked;
}

}  // namespace tavrel

#include "date_picker.moc"
