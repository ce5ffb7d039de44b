#pragma once
// The modal date picker in the Material 3 style: a dimmed layer over the whole window of the given
// widget with a card holding a header ("Select date" and the chosen date, large), a month and year
// row with the previous and next month buttons, the days of the month in a 7-column grid that
// starts on the locale's first day of the week (or a list of years), and the Cancel and OK
// buttons. Every text comes from ICU for the picker's locale (month and weekday names, digits);
// the whole card mirrors in a right-to-left locale. It blocks the window's input while shown and
// runs no event loop of its own: the caller awaits.
//
// Keyboard: the arrows move the selection by a day (left and right follow the direction) or a
// week, Page Up / Page Down by a month; Enter confirms, Escape dismisses.

#include <qcorotask.h>

#include <QDate>
#include <QLocale>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <optional>

class QAbstractButton;
class QLabel;
class QScrollArea;

namespace tavrel {

class IconButton;
class TextButton;

class DatePicker {
 public:
  // Opens the picker over `context`'s window, on `initial` (brought into [first, last]), and
  // resumes with the confirmed date, or none when the user dismissed it (Cancel, Escape, a tap
  // on the dimmed layer) or the window went away.
  static QCoro::Task<std::optional<QDate>> show(QWidget* context, QDate initial, QDate first, QDate last,
                                                QLocale locale);
};

// The layer itself. Tests reach it with window->findChild<tavrel::DatePickerOverlay*>().
class DatePickerOverlay : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kCardWidth = 360;
  static constexpr int kCell = 48;
  static constexpr int kDayCircle = 40;

  DatePickerOverlay(QWidget* window, QDate initial, QDate first, QDate last, QLocale locale);
  ~DatePickerOverlay() override;

  QDate initialDate() const { return _initial; }
  QDate firstDate() const { return _first; }
  QDate lastDate() const { return _last; }
  QLocale pickerLocale() const { return _locale; }
  QDate selectedDate() const { return _selected; }
  // The first day of the month the grid shows.
  QDate shownMonth() const { return _shown; }
  bool isYearMode() const { return _yearMode; }
  Qt::DayOfWeek firstDayOfWeek() const { return _firstDay; }

  // The texts as shown.
  QString helpText() const;
  QString headlineText() const;
  QString monthYearText() const;
  // The weekday initials in column order, from the leading edge.
  QStringList weekdayLabels() const;
  QString okText() const;
  QString cancelText() const;

  // The parts, for keyboard focus and for tests.
  QWidget* card() const { return _card; }
  QWidget* dayGrid() const;
  // The cell of `date` while its month is shown, else null.
  QAbstractButton* dayButton(QDate date) const;
  // The chip of `year` in the year list, else null.
  QAbstractButton* yearButton(int year) const;
  QAbstractButton* monthYearButton() const;
  QAbstractButton* previousMonthButton() const;
  QAbstractButton* nextMonthButton() const;
  QAbstractButton* okButton() const;
  QAbstractButton* cancelButton() const;

  // Selects `date` and shows its month; false (and no change) when it lies outside [first, last].
  bool select(QDate date);
  // Moves the selection by `days` or by `months`, stopping at the ends of the range.
  void moveSelectionByDays(int days);
  void moveSelectionByMonths(int months);
  // Shows the month `months` away from the shown one, when it holds a day of the range.
  void showMonthStep(int months);
  // Switches between the day grid and the year list.
  void setYearMode(bool years);
  // As picking `year` in the year list: the same day and month in that year (as near as the
  // month and the range allow), back in the day grid.
  void pickYear(int year);
  // As pressing OK / Cancel.
  void confirm();
  void dismiss();

 Q_SIGNALS:
  // Emitted once: the confirmed date, or an invalid date when dismissed.
  void closed(QDate date);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  class DayGrid;
  class YearGrid;

  void finish(QDate date);
  void refresh();
  void fitToWindow();
  QDate clampToRange(QDate date) const { return std::clamp(date, _first, _last); }

  QDate _initial, _first, _last, _today;
  QLocale _locale;
  Qt::DayOfWeek _firstDay = Qt::Monday;
  QDate _selected;
  QDate _shown;
  bool _yearMode = false;

  QWidget* _card;
  QLabel* _help = nullptr;
  QLabel* _headline = nullptr;
  QAbstractButton* _monthYear = nullptr;
  IconButton* _previous = nullptr;
  IconButton* _next = nullptr;
  QWidget* _weekdays = nullptr;
  DayGrid* _grid = nullptr;
  QScrollArea* _yearScroll = nullptr;
  YearGrid* _years = nullptr;
  TextButton* _cancel = nullptr;
  TextButton* _ok = nullptr;
  QPointer<QWidget> _previousFocus;
  bool _done = false;
};

// The Qt translation of a dialog-button text ("OK", "Cancel") for `locale`; the English text
// where Qt has none.
QString toolkitButtonText(const QLocale& locale, const char* source);

}  // namespace tavrel
