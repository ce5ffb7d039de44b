/*
 * Tests the date picker overlay that DatePicker::show puts over a window. The `pick` coroutine
 * awaits the picker and stores a two-level result: the outer optional is set once the picker
 * closes, and the inner one holds the confirmed date or stays empty on any dismissal. Each test
 * slot gets a fresh exposed window from init, finds the overlay as a child of that window, and
 * drives it through select, confirm, dismiss, a key, a click or closing the window. Every picker
 * shown here is bounded by kFirst and kLast.
 */
#include <qcorotask.h>

#include <QCalendarWidget>
#include <QTableView>
#include <QTest>

#include "tavrel/ui/date_picker/date_picker.h"

using tavrel::DatePicker;
using tavrel::DatePickerOverlay;

namespace {

// The inclusive bounds passed to every picker; refusesDatesOutsideRange tests the day on each side
// of both.
const QDate kFirst(1940, 1, 1);
const QDate kLast(2026, 6, 30);

// Runs the picker as a caller does: the result lands in `out` once the picker closes.
QCoro::Task<> pick(QWidget* context, QDate initial, QLocale locale, std::optional<std::optional<QDate>>* out) {
  *out = co_await DatePicker::show(context, initial, kFirst, kLast, locale);
}

}  // namespace

// Qt Test runs init before each slot and cleanup after it; each `_data` slot supplies rows to the
// slot of the same name without that suffix.
class TestDatePicker : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init();
  void cleanup();
  void opensOverTheWindow();
  void refusesDatesOutsideRange_data();
  void refusesDatesOutsideRange();
  void confirmGivesTheSelectedDate();
  void dismissGivesNone_data();
  void dismissGivesNone();
  void initialOutsideRangeOpensOnNearestEnd();
  void buttonTextsFollowLocale_data();
  void buttonTextsFollowLocale();
  void closingTheWindowGivesNone();

 private:
  // Owns the top-level window; resetting it destroys `_context` and any overlay with it, which
  // closingTheWindowGivesNone uses on purpose.
  std::unique_ptr<QWidget> _window;
  // Passed to the picker as its context; the tests expect the overlay to appear as a child of
  // `_window` covering its whole rect, not inside this widget.
  QWidget* _context = nullptr;
};

// Runs before every test: an 800x600 window, exposed before the slot starts so that the visibility
// and geometry checks hold.
void TestDatePicker::init() {
  _window = std::make_unique<QWidget>();
  _window->resize(800, 600);
  _context = new QWidget(_window.get());
  _window->show();
  QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
}

void TestDatePicker::cleanup() { _window.reset(); }

void TestDatePicker::opensOverTheWindow() {
  std::optional<std::optional<QDate>> result;
  // QCoro tasks start eagerly, so the coroutine runs to its co_await and the overlay already
  // exists when `pick` returns; `result` stays empty until the picker closes.
  auto task = pick(_context, QDate(2000, 1, 1), QLocale(QLocale::English, QLocale::UnitedKingdom), &result);
  auto* overlay = _window->findChild<DatePickerOverlay*>();
  QVERIFY(overlay);
  QVERIFY(overlay->isVisible());
  QCOMPARE(overlay->geometry(), _window->rect());
  QCOMPARE(overlay->initialDate(), QDate(2000, 1, 1));
  QCOMPARE(overlay->selectedDate(), QDate(2000, 1, 1));
  QCOMPARE(overlay->calendar()->yearShown(), 2000);
  QCOMPARE(overlay->calendar()->monthShown(), 1);
  QCOMPARE(overlay->firstDate(), kFirst);
  QCOMPARE(overlay->lastDate(), kLast);
  QVERIFY(!result);
  overlay->dismiss();
  // QTRY_VERIFY spins the event loop, which lets the coroutine resume and write the result after
  // dismiss.
  QTRY_VERIFY(result);
}

void TestDatePicker::refusesDatesOutsideRange_data() {
  QTest::addColumn<QDate>("date");
  QTest::addColumn<bool>("accepted");
  QTest::addRow("day before first") << kFirst.addDays(-1) << false;
  QTest::addRow("first") << kFirst << true;
  QTest::addRow("last") << kLast << true;
  QTest::addRow("day after last") << kLast.addDays(1) << false;
}

void TestDatePicker::refusesDatesOutsideRange() {
  QFETCH(QDate, date);
  QFETCH(bool, accepted);
  std::optional<std::optional<QDate>> result;
  auto task = pick(_context, QDate(2000, 1, 1), QLocale(QLocale::English, QLocale::UnitedKingdom), &result);
  auto* overlay = _window->findChild<DatePickerOverlay*>();
  QVERIFY(overlay);
  // `select` reports whether the date was taken; a refused date leaves the selection at the
  // initial 2000-01-01.
  QCOMPARE(overlay->select(date), accepted);
  QCOMPARE(overlay->selectedDate(), accepted ? date : QDate(2000, 1, 1));
  // Nor can the calendar be made to hold such a date.
  overlay->calendar()->setSelectedDate(date);
  // Whatever the calendar was given, the confirmed result must be set and lie within [kFirst,
  // kLast].
  overlay->confirm();
  QTRY_VERIFY(result);
  QVERIFY(*result && **result >= kFirst && **result <= kLast);
}

void TestDatePicker::confirmGivesTheSelectedDate() {
  std::optional<std::optional<QDate>> result;
  // An Arabic locale, checked to reach both the overlay and its calendar.
  auto task = pick(_context, QDate(1987, 3, 17), QLocale(QLocale::Arabic), &result);
  auto* overlay = _window->findChild<DatePickerOverlay*>();
  QVERIFY(overlay);
  QCOMPARE(overlay->pickerLocale(), QLocale(QLocale::Arabic));
  QCOMPARE(overlay->calendar()->locale(), QLocale(QLocale::Arabic));
  QVERIFY(overlay->select(QDate(1990, 5, 2)));
  overlay->confirm();
  QTRY_VERIFY(result);
  // Confirm sets both levels: the picker closed, and it closed with the selected date.
  QCOMPARE(*result, std::optional<QDate>(QDate(1990, 5, 2)));
  // The overlay leaves the window after it closes, possibly later than the result arrives, hence
  // QTRY.
  QTRY_VERIFY(!_window->findChild<DatePickerOverlay*>());
}

void TestDatePicker::dismissGivesNone_data() {
  QTest::addColumn<QString>("how");
  QTest::addRow("cancel") << QStringLiteral("cancel");
  QTest::addRow("escape") << QStringLiteral("escape");
  QTest::addRow("tap outside the card") << QStringLiteral("tap");
}

// Every way of dismissing must give a set outer optional with an empty inner one.
void TestDatePicker::dismissGivesNone() {
  QFETCH(QString, how);
  std::optional<std::optional<QDate>> result;
  auto task = pick(_context, QDate(2000, 1, 1), QLocale(QLocale::Hebrew), &result);
  auto* overlay = _window->findChild<DatePickerOverlay*>();
  QVERIFY(overlay);
  // Selecting first shows that a selection made before dismissal does not reach the result.
  overlay->select(QDate(2001, 2, 3));
  if (how == QLatin1String("cancel")) {
    overlay->dismiss();
  } else if (how == QLatin1String("escape")) {
    // Sent where the keyboard is: the calendar's day grid.
    auto* grid = overlay->calendar()->findChild<QTableView*>();
    QVERIFY(grid);
    QTest::keyClick(grid, Qt::Key_Escape);
  } else {
    // A click at (5, 5) of the full-window overlay, which the test treats as outside the card.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
  }
  QTRY_VERIFY(result);
  QCOMPARE(*result, std::optional<QDate>());
}

void TestDatePicker::initialOutsideRangeOpensOnNearestEnd() {
  // Built directly, without show: an initial date before kFirst opens on kFirst, and one after
  // kLast opens on kLast.
  DatePickerOverlay early(_window.get(), QDate(1930, 5, 5), kFirst, kLast, QLocale());
  QCOMPARE(early.selectedDate(), kFirst);
  DatePickerOverlay late(_window.get(), QDate(2030, 5, 5), kFirst, kLast, QLocale());
  QCOMPARE(late.selectedDate(), kLast);
}

void TestDatePicker::buttonTextsFollowLocale_data() {
  QTest::addColumn<QLocale>("locale");
  QTest::addColumn<bool>("english");
  QTest::addRow("en-GB") << QLocale(QLocale::English, QLocale::UnitedKingdom) << true;
  QTest::addRow("ar") << QLocale(QLocale::Arabic) << false;
  QTest::addRow("he") << QLocale(QLocale::Hebrew) << false;
}

void TestDatePicker::buttonTextsFollowLocale() {
  QFETCH(QLocale, locale);
  QFETCH(bool, english);
  DatePickerOverlay overlay(_window.get(), QDate(2000, 1, 1), kFirst, kLast, locale);
  // Both texts must be non-empty in every locale; only the en-GB row expects the cancel text to be
  // exactly "Cancel".
  QVERIFY(!overlay.okText().isEmpty());
  QVERIFY(!overlay.cancelText().isEmpty());
  QCOMPARE(overlay.cancelText() == QLatin1String("Cancel"), english);
}

void TestDatePicker::closingTheWindowGivesNone() {
  std::optional<std::optional<QDate>> result;
  auto task = pick(_context, QDate(2000, 1, 1), QLocale(), &result);
  QVERIFY(_window->findChild<DatePickerOverlay*>());
  // Destroying the window while the picker is open must end it as a dismissal, with no date.
  _window.reset();
  QTRY_VERIFY(result);
  QCOMPARE(*result, std::optional<QDate>());
}

QTEST_MAIN(TestDatePicker)
#include "tst_date_picker.moc"
