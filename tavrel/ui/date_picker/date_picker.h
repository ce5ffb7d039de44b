#pragma once
// The modal date picker: a dimmed layer over the whole window of the given widget with a card
// holding the selected date, a month calendar and the Cancel / OK buttons, in a given locale.
// It blocks the window's input while shown and runs no event loop of its own: the caller awaits.

#include <qcorotask.h>

#include <QDate>
#include <QLocale>
#include <QPointer>
#include <QWidget>
#include <optional>

class QCalendarWidget;
class QLabel;

namespace tavrel {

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
  DatePickerOverlay(QWidget* window, QDate initial, QDate first, QDate last, QLocale locale);
  ~DatePickerOverlay() override;

  QDate initialDate() const { return _initial; }
  QDate firstDate() const { return _first; }
  QDate lastDate() const { return _last; }
  QLocale pickerLocale() const { return _locale; }
  QDate selectedDate() const;
  QString okText() const;
  QString cancelText() const;
  QCalendarWidget* calendar() const { return _calendar; }

  // Selects `date`; false (and no change) when it lies outside [first, last].
  bool select(QDate date);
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
  void finish(QDate date);
  void updateHeadline();
  void fitToWindow();

  QDate _initial, _first, _last;
  QLocale _locale;
  QWidget* _card;
  QLabel* _headline;
  QCalendarWidget* _calendar;
  QPointer<QWidget> _previousFocus;
  bool _done = false;
};

// The Qt translation of a dialog-button text ("OK", "Cancel") for `locale`; the English text
// where Qt has none.
QString toolkitButtonText(const QLocale& locale, const char* source);

}  // namespace tavrel
