/*
 * Drives the date picker overlay through Qt Test, either by opening it as a caller does through
 * the coroutine from DatePicker::show, or by building a DatePickerOverlay directly under the test
 * window to inspect its state. Before each test, init creates an 800 by 700 window with a child
 * context widget, and cleanup destroys them. Results come back through a nested optional: the
 * outer one stays empty until the picker closes, and the inner one is empty on dismissal and holds
 * the date on confirm. Every picker uses the range 1 January 1940 to 30 June 2026 and one of three
 * locales: one left to right and two right to left.
 */
#include <qcorotask.h>

#include <QAbstractButton>
#include <QTest>

#include "tavrel/ui/date_picker/date_picker.h"
#include "tavrel/ui/theme/theme.h"

using tavrel::DatePicker;
using tavrel::DatePickerOverlay;

namespace {

// Bounds of the selectable range given to every picker here; tests step one day past each end to
// reach dates the picker must refuse, and compare results against these ends.
const QDate kFirst(1940, 1, 1);
const QDate kLast(2026, 6, 30);

// Three locales whose weeks start on Monday, Saturday and Sunday, the last two laid out right to
// left, as the grid test's data expects.
const QLocale kEnglish(QLocale::English, QLocale::UnitedKingdom);
const QLocale kArabic(QLocale::Arabic);
const QLocale kHebrew(QLocale::Hebrew);

// Runs the picker as a caller does: the result lands in `out` once the picker closes.
QCoro::Task<> pick(QWidget* context, QDate initial, QLocale locale, std::optional<std::optional<QDate>>* out) {
  *out = co_await DatePicker::show(context, initial, kFirst, kLast, locale);
}

}  // namespace

// Each private slot is a test case; a slot named X_data supplies the rows that X is run once for.
class TestDatePicker : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init();
  void cleanup();
  void opensOverTheWindow();
  void refusesDatesOutsideRange_data();
  void refusesDatesOutsideRange();
  void rangeEndsDisableTheirNeighbours();
  void confirmGivesTheSelectedDate();
  void dismissGivesNone_data();
  void dismissGivesNone();
  void initialOutsideRangeOpensOnNearestEnd();
  void buttonTextsFollowLocale_data();
  void buttonTextsFollowLocale();
  void textsComeFromTheLocale_data();
  void textsComeFromTheLocale();
  void gridStartsOnTheLocalesFirstDay_data();
  void gridStartsOnTheLocalesFirstDay();
  void keyboard_data();
  void keyboard();
  void yearList();
  void todayIsOutlinedAndSelectionFilled();
  void closingTheWindowGivesNone();

 private:
  // Keeps the coroutine in _task so it stays alive while the overlay is open; the lookup right
  // after emplace relies on show having created the overlay under the window before its first
  // suspension. Returns null if no overlay appeared, which each caller checks with QVERIFY.
  DatePickerOverlay* open(QDate initial, const QLocale& locale, std::optional<std::optional<QDate>>* result) {
    _task.emplace(pick(_context, initial, locale, result));
    return _window->findChild<DatePickerOverlay*>();
  }

  std::unique_ptr<QWidget> _window;
  // Parent passed to DatePicker::show; the overlay is found as a child of _window and covers its
  // whole rect, not just this child.
  QWidget* _context = nullptr;
  // Holds the pending pick() coroutine; emptied in cleanup.
  std::optional<QCoro::Task<>> _task;
};

void TestDatePicker::init() {
  _window = std::make_unique<QWidget>();
  _window->resize(800, 700);
  _context = new QWidget(_window.get());
  _window->show();
  // Waiting for exposure makes the visibility and focus checks in the tests meaningful.
  QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
}

void TestDatePicker::cleanup() {
  _window.reset();
  _task.reset();
}

void TestDatePicker::opensOverTheWindow() {
  std::optional<std::optional<QDate>> result;
  auto* overlay = open(QDate(2000, 1, 1), kEnglish, &result);
  QVERIFY(overlay);
  QVERIFY(overlay->isVisible());
  // The overlay spans the window, which is what lets a tap outside the card dismiss it in
  // dismissGivesNone.
  QCOMPARE(overlay->geometry(), _window->rect());
  QCOMPARE(overlay->initialDate(), QDate(2000, 1, 1));
  QCOMPARE(overlay->selectedDate(), QDate(2000, 1, 1));
  QCOMPARE(overlay->shownMonth(), QDate(2000, 1, 1));
  QCOMPARE(overlay->firstDate(), kFirst);
  QCOMPARE(overlay->lastDate(), kLast);
  // The card is 360 wide and centred, and the keyboard is on the day grid.
  QCOMPARE(overlay->card()->width(), 360);
  QCOMPARE(overlay->card()->geometry().center(), _window->rect().center());
  // With the card centred, this leaves at least 24 above and below it.
  QVERIFY(overlay->card()->height() <= _window->height() - 48);
  QVERIFY(overlay->dayGrid()->hasFocus());
  // Nothing is delivered while the picker is open; after dismiss the result is awaited with QTRY
  // because the coroutine may resume only once the event loop runs.
  QVERIFY(!result);
  overlay->dismiss();
  QTRY_VERIFY(result);
}

// One day on each side of both range ends; only the ends themselves are selectable.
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
  auto* overlay = open(QDate(2000, 1, 1), kEnglish, &result);
  QVERIFY(overlay);
  QCOMPARE(overlay->select(date), accepted);
  // A refused select leaves the initial date selected.
  QCOMPARE(overlay->selectedDate(), accepted ? date : QDate(2000, 1, 1));
  // Nor can a click make the grid hold such a date: shown next to the range it is disabled.
  const QDate nearEnd = date.year() < 2000 ? kFirst : kLast;
  overlay->select(nearEnd);
  // dayButton gives null when the date has no cell in the shown grid, and the click is then
  // skipped; a disabled cell ignores the click, so confirm still gives nearEnd.
  if (QAbstractButton* cell = overlay->dayButton(date)) {
    QCOMPARE(cell->isEnabled(), accepted);
    QTest::mouseClick(cell, Qt::LeftButton);
  }
  overlay->confirm();
  QTRY_VERIFY(result);
  QVERIFY(*result && **result >= kFirst && **result <= kLast);
  QCOMPARE(**result, accepted ? date : nearEnd);
}

void TestDatePicker::rangeEndsDisableTheirNeighbours() {
  // Built directly rather than through open: no result is awaited, and the overlay is destroyed
  // with the test's stack frame.
  DatePickerOverlay overlay(_window.get(), kFirst, kFirst, kLast, kEnglish);
  // January 1940: nothing before it.
  QVERIFY(!overlay.previousMonthButton()->isEnabled());
  QVERIFY(overlay.nextMonthButton()->isEnabled());
  // The January 1940 grid has no cell at all for 31 December 1939, so in refusesDatesOutsideRange
  // that row's cell check never runs.
  QVERIFY(!overlay.dayButton(kFirst.addDays(-1)));
  // A click on the disabled previous-month button leaves the shown month as it was.
  QTest::mouseClick(overlay.previousMonthButton(), Qt::LeftButton);
  QCOMPARE(overlay.shownMonth(), QDate(1940, 1, 1));
  // June 2026: the days after the 30th are outside; there is no later month.
  overlay.select(kLast);
  QVERIFY(!overlay.nextMonthButton()->isEnabled());
  QVERIFY(overlay.previousMonthButton()->isEnabled());
  QTest::mouseClick(overlay.previousMonthButton(), Qt::LeftButton);
  QCOMPARE(overlay.shownMonth(), QDate(2026, 5, 1));
  QCOMPARE(overlay.selectedDate(), kLast);  // paging shows another month, the selection stays
  // A range inside one month: the days of June outside 5 to 20 still get cells, but disabled ones.
  DatePickerOverlay shortRange(_window.get(), QDate(2026, 6, 10), QDate(2026, 6, 5), QDate(2026, 6, 20), kEnglish);
  QVERIFY(!shortRange.dayButton(QDate(2026, 6, 4))->isEnabled());
  QVERIFY(shortRange.dayButton(QDate(2026, 6, 5))->isEnabled());
  QVERIFY(shortRange.dayButton(QDate(2026, 6, 20))->isEnabled());
  QVERIFY(!shortRange.dayButton(QDate(2026, 6, 21))->isEnabled());
}

void TestDatePicker::confirmGivesTheSelectedDate() {
  std::optional<std::optional<QDate>> result;
  // Arabic checks that the locale is both stored as pickerLocale and applied as the widget's own
  // QLocale.
  auto* overlay = open(QDate(1987, 3, 17), kArabic, &result);
  QVERIFY(overlay);
  QCOMPARE(overlay->pickerLocale(), kArabic);
  QCOMPARE(overlay->locale(), kArabic);
  // A tap on a day of the shown month selects it; OK gives it.
  QTest::mouseClick(overlay->dayButton(QDate(1987, 3, 2)), Qt::LeftButton);
  QCOMPARE(overlay->selectedDate(), QDate(1987, 3, 2));
  QTest::mouseClick(overlay->okButton(), Qt::LeftButton);
  QTRY_VERIFY(result);
  QCOMPARE(*result, std::optional<QDate>(QDate(1987, 3, 2)));
  // The overlay leaves the window after closing; QTRY allows for its deletion being deferred.
  QTRY_VERIFY(!_window->findChild<DatePickerOverlay*>());
}

// Four ways to close without confirming; each must give an empty inner optional.
void TestDatePicker::dismissGivesNone_data() {
  QTest::addColumn<QString>("how");
  QTest::addRow("cancel") << QStringLiteral("cancel");
  QTest::addRow("escape") << QStringLiteral("escape");
  QTest::addRow("enter on cancel") << QStringLiteral("enter on cancel");
  QTest::addRow("tap outside the card") << QStringLiteral("tap");
}

void TestDatePicker::dismissGivesNone() {
  QFETCH(QString, how);
  std::optional<std::optional<QDate>> result;
  auto* overlay = open(QDate(2000, 1, 1), kHebrew, &result);
  QVERIFY(overlay);
  // A changed selection before closing shows that dismissal does not hand it back.
  overlay->select(QDate(2001, 2, 3));
  if (how == QLatin1String("cancel")) {
    QTest::mouseClick(overlay->cancelButton(), Qt::LeftButton);
  } else if (how == QLatin1String("escape")) {
    // Sent where the keyboard is: the day grid.
    QTest::keyClick(overlay->dayGrid(), Qt::Key_Escape);
  } else if (how == QLatin1String("enter on cancel")) {
    // Return on the focused Cancel button must cancel rather than confirm, unlike Enter on the day
    // grid in keyboard.
    overlay->cancelButton()->setFocus();
    QTest::keyClick(overlay->cancelButton(), Qt::Key_Return);
  } else {
    // (5, 5) lies inside the overlay but outside the 360 wide card centred in the 800 by 700
    // window.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
  }
  QTRY_VERIFY(result);
  QCOMPARE(*result, std::optional<QDate>());
}

void TestDatePicker::initialOutsideRangeOpensOnNearestEnd() {
  // 1930 is before kFirst and 2030 after kLast; the default locale is enough since only dates are
  // checked.
  DatePickerOverlay early(_window.get(), QDate(1930, 5, 5), kFirst, kLast, QLocale());
  QCOMPARE(early.selectedDate(), kFirst);
  QCOMPARE(early.shownMonth(), QDate(1940, 1, 1));
  DatePickerOverlay late(_window.get(), QDate(2030, 5, 5), kFirst, kLast, QLocale());
  QCOMPARE(late.selectedDate(), kLast);
  // shownMonth is the first day of the shown month, here June 2026.
  QCOMPARE(late.shownMonth(), QDate(2026, 6, 1));
}

// english marks the only locale whose texts must equal the English ones; the others must differ
// but still be non-empty.
void TestDatePicker::buttonTextsFollowLocale_data() {
  QTest::addColumn<QLocale>("locale");
  QTest::addColumn<bool>("english");
  QTest::addRow("en-GB") << kEnglish << true;
  QTest::addRow("ar") << kArabic << false;
  QTest::addRow("he") << kHebrew << false;
}

void TestDatePicker::buttonTextsFollowLocale() {
  QFETCH(QLocale, locale);
  QFETCH(bool, english);
  DatePickerOverlay overlay(_window.get(), QDate(2000, 1, 1), kFirst, kLast, locale);
  QVERIFY(!overlay.okText().isEmpty());
  QVERIFY(!overlay.cancelText().isEmpty());
  QCOMPARE(overlay.cancelText() == QLatin1String("Cancel"), english);
  QCOMPARE(overlay.cancelButton()->text(), overlay.cancelText());
  QCOMPARE(overlay.okButton()->text(), overlay.okText());
  QCOMPARE(overlay.previousMonthButton()->toolTip() == QLatin1String("Previous month"), english);
}

void TestDatePicker::textsComeFromTheLocale_data() {
  QTest::addColumn<QLocale>("locale");
  QTest::addColumn<QString>("help");
  QTest::addColumn<QString>("headline");
  QTest::addColumn<QString>("monthYear");
  QTest::addColumn<QString>("day17");
  QTest::addColumn<QString>("year");
  // ICU 72's texts for 17 May 1990: Arabic writes Arabic-Indic digits, Hebrew and British
  // English Western ones.
  QTest::addRow("en-GB") << kEnglish << QStringLiteral("Select date") << QStringLiteral("Thu, 17 May")
                         << QStringLiteral("May 1990") << QStringLiteral("17") << QStringLiteral("1990");
  QTest::addRow("ar") << kArabic << QString::fromUtf16(u"اختيار التاريخ") << QString::fromUtf16(u"الخميس، ١٧ مايو")
                      << QString::fromUtf16(u"مايو ١٩٩٠") << QString::fromUtf16(u"١٧") << QString::fromUtf16(u"١٩٩٠");
  QTest::addRow("he") << kHebrew << QString::fromUtf16(u"בחירת תאריך") << QString::fromUtf16(u"יום ה׳, 17 במאי")
                      << QString::fromUtf16(u"מאי 1990") << QStringLiteral("17") << QStringLiteral("1990");
}

void TestDatePicker::textsComeFromTheLocale() {
  QFETCH(QLocale, locale);
  QFETCH(QString, help);
  QFETCH(QString, headline);
  QFETCH(QString, monthYear);
  QFETCH(QString, day17);
  QFETCH(QString, year);
  // 17 May 1990 is the initial date, so it is both the selection the headline names and the month
  // the grid shows.
  DatePickerOverlay overlay(_window.get(), QDate(1990, 5, 17), kFirst, kLast, locale);
  QCOMPARE(overlay.helpText(), help);
  QCOMPARE(overlay.headlineText(), headline);
  QCOMPARE(overlay.monthYearText(), monthYear);
  QCOMPARE(overlay.monthYearButton()->text(), monthYear);
  QCOMPARE(overlay.dayButton(QDate(1990, 5, 17))->text(), day17);
  // The year chip is looked up without entering year mode, so year buttons exist in day mode too.
  QCOMPARE(overlay.yearButton(1990)->text(), year);
  // The headline follows the selection.
  overlay.select(QDate(1990, 5, 18));
  QVERIFY(overlay.headlineText() != headline);
}

void TestDatePicker::gridStartsOnTheLocalesFirstDay_data() {
  QTest::addColumn<QLocale>("locale");
  QTest::addColumn<Qt::DayOfWeek>("firstDay");
  QTest::addColumn<QString>("firstLabel");
  QTest::addColumn<bool>("mirrored");
  QTest::addRow("en-GB: Monday") << kEnglish << Qt::Monday << QStringLiteral("M") << false;
  QTest::addRow("ar: Saturday") << kArabic << Qt::Saturday << QString::fromUtf16(u"س") << true;
  QTest::addRow("he: Sunday") << kHebrew << Qt::Sunday << QString::fromUtf16(u"א׳") << true;
}

void TestDatePicker::gridStartsOnTheLocalesFirstDay() {
  QFETCH(QLocale, locale);
  QFETCH(Qt::DayOfWeek, firstDay);
  QFETCH(QString, firstLabel);
  QFETCH(bool, mirrored);
  std::optional<std::optional<QDate>> result;
  auto* overlay = open(QDate(1990, 5, 17), locale, &result);
  QVERIFY(overlay);
  QCOMPARE(overlay->firstDayOfWeek(), firstDay);
  QCOMPARE(overlay->weekdayLabels().size(), 7);
  QCOMPARE(overlay->weekdayLabels().first(), firstLabel);
  // The direction follows the locale passed in, not the application's.
  QCOMPARE(overlay->layoutDirection(), mirrored ? Qt::RightToLeft : Qt::LeftToRight);
  // The week's first day is the leading column: 1 May 1990 was a Tuesday; the first row holds
  // the days from the first weekday on, running towards the trailing edge.
  QDate start(1990, 5, 1);
  while (start.dayOfWeek() != firstDay) start = start.addDays(1);
  // For en-GB the loop above stops on Monday 7 May, so leading is 7 May, next 8 May and below 14
  // May; cells are 48 apart both ways.
  QAbstractButton* leading = overlay->dayButton(start);
  QAbstractButton* next = overlay->dayButton(start.addDays(1));
  QAbstractButton* below = overlay->dayButton(start.addDays(7));
  QCOMPARE(leading->y(), next->y());
  QCOMPARE(below->x(), leading->x());
  QCOMPARE(below->y(), leading->y() + 48);
  // In right to left the next day sits one cell towards the left, hence -48.
  QCOMPARE(next->x() - leading->x(), mirrored ? -48 : 48);
  // The month buttons mirror too: previous stands on the leading side.
  QCOMPARE(overlay->previousMonthButton()->x() < overlay->nextMonthButton()->x(), !mirrored);
  overlay->dismiss();
  QTRY_VERIFY(result);
}

// Each row opens at from, presses one key on the day grid and expects to; the key is kept as int
// and cast back to Qt::Key in keyboard().
void TestDatePicker::keyboard_data() {
  QTest::addColumn<QLocale>("locale");
  QTest::addColumn<QDate>("from");
  QTest::addColumn<int>("key");
  QTest::addColumn<QDate>("to");
  const QDate mid(2000, 1, 15);
  QTest::addRow("right, left to right") << kEnglish << mid << int(Qt::Key_Right) << QDate(2000, 1, 16);
  QTest::addRow("left, left to right") << kEnglish << mid << int(Qt::Key_Left) << QDate(2000, 1, 14);
  // Arrows move by what is shown: right to left, Right goes back a day and Left forward.
  QTest::addRow("right, right to left") << kArabic << mid << int(Qt::Key_Right) << QDate(2000, 1, 14);
  QTest::addRow("left, right to left") << kHebrew << mid << int(Qt::Key_Left) << QDate(2000, 1, 16);
  QTest::addRow("up a week") << kEnglish << mid << int(Qt::Key_Up) << QDate(2000, 1, 8);
  // 28 January plus 7 days is 4 February, so the grid must page to February as well.
  QTest::addRow("down a week, into the next month")
      << kHebrew << QDate(2000, 1, 28) << int(Qt::Key_Down) << QDate(2000, 2, 4);
  QTest::addRow("page up a month") << kArabic << mid << int(Qt::Key_PageUp) << QDate(1999, 12, 15);
  QTest::addRow("page down, the day kept inside the month")
      << kEnglish << QDate(2000, 1, 31) << int(Qt::Key_PageDown) << QDate(2000, 2, 29);
  // At the ends a move is clamped: Down from 28 June would reach 5 July and stops at kLast, and
  // PageUp from 20 January 1940 would reach 20 December 1939 and stops at kFirst.
  QTest::addRow("no day before the first") << kEnglish << kFirst << int(Qt::Key_Left) << kFirst;
  QTest::addRow("no week after the last") << kEnglish << kLast.addDays(-2) << int(Qt::Key_Down) << kLast;
  QTest::addRow("no month before the first") << kEnglish << QDate(1940, 1, 20) << int(Qt::Key_PageUp) << kFirst;
}

void TestDatePicker::keyboard() {
  QFETCH(QLocale, locale);
  QFETCH(QDate, from);
  QFETCH(int, key);
  QFETCH(QDate, to);
  std::optional<std::optional<QDate>> result;
  auto* overlay = open(from, locale, &result);
  QVERIFY(overlay);
  QTest::keyClick(overlay->dayGrid(), static_cast<Qt::Key>(key));
  QCOMPARE(overlay->selectedDate(), to);
  // The shown month follows the selection after every key.
  QCOMPARE(overlay->shownMonth(), QDate(to.year(), to.month(), 1));
  // Enter on the grid confirms, so the result is the moved date.
  QTest::keyClick(overlay->dayGrid(), Qt::Key_Enter);
  QTRY_VERIFY(result);
  QCOMPARE(*result, std::optional<QDate>(to));
}

void TestDatePicker::yearList() {
  std::optional<std::optional<QDate>> result;
  // 29 February 2000 makes every change of year clamp the day.
  auto* overlay = open(QDate(2000, 2, 29), kEnglish, &result);
  QVERIFY(overlay);
  QTest::mouseClick(overlay->monthYearButton(), Qt::LeftButton);
  QVERIFY(overlay->isYearMode());
  // Year mode hides the day grid.
  QVERIFY(!overlay->dayGrid()->isVisible());
  // Every year of the range, and no other.
  QVERIFY(!overlay->yearButton(1939));
  QVERIFY(overlay->yearButton(1940));
  QVERIFY(overlay->yearButton(2026));
  QVERIFY(!overlay->yearButton(2027));
  QAbstractButton* chip = overlay->yearButton(1999);
  // The chip may only become visible once the event loop runs, so this waits for it.
  QTRY_VERIFY(chip->isVisible());
  QTest::mouseClick(chip, Qt::LeftButton);
  // Back on the days, in the same month of that year; 1999 has no 29 February.
  QVERIFY(!overlay->isYearMode());
  QCOMPARE(overlay->selectedDate(), QDate(1999, 2, 28));
  QCOMPARE(overlay->shownMonth(), QDate(1999, 2, 1));
  // The keyboard picks a year too: down a row of three, then Enter.
  QTest::mouseClick(overlay->monthYearButton(), Qt::LeftButton);
  // Keys go to the year list that holds the chips; one row down from 1999 is 2002, and Enter picks
  // it, keeping 28 February.
  QTest::keyClick(overlay->yearButton(1999)->parentWidget(), Qt::Key_Down);
  QTest::keyClick(overlay->yearButton(1999)->parentWidget(), Qt::Key_Enter);
  QCOMPARE(overlay->selectedDate(), QDate(2002, 2, 28));
  // A year at the end of the range keeps the date inside it.
  overlay->setYearMode(true);
  overlay->pickYear(2026);
  // 28 February 2026 is inside the range, so it is kept as is.
  QCOMPARE(overlay->selectedDate(), QDate(2026, 2, 28));
  overlay->select(QDate(2025, 12, 24));
  overlay->pickYear(2026);
  // 24 December 2026 would lie past kLast, so the date is clamped to 30 June 2026.
  QCOMPARE(overlay->selectedDate(), kLast);
  overlay->dismiss();
  QTRY_VERIFY(result);
}

void TestDatePicker::todayIsOutlinedAndSelectionFilled() {
  // The range ends today, so today's cell is enabled.
  const QDate today = QDate::currentDate();
  // other stays in today's month, three days away: a day above 15 goes back to at least the 13th,
  // and any other goes forward to at most the 18th.
  const QDate other = today.day() > 15 ? today.addDays(-3) : today.addDays(3);
  DatePickerOverlay overlay(_window.get(), other, kFirst, today, kEnglish);
  overlay.show();
  // The colour is read from whatever theme the overlay resolves, so the checks do not depend on
  // fixed colours.
  const QRgb primary = tavrel::Theme::of(&overlay).scheme().primary;
  // Today: a ring in primary with the card's colour inside it; the selection: a filled circle.
  const QImage todayCell = overlay.dayButton(today)->grab().toImage();
  const QImage selectedCell = overlay.dayButton(other)->grab().toImage();
  // Matches when the summed RGB difference from primary is under 24, leaving room for
  // antialiasing.
  const auto near = [primary](const QImage& image, QPoint at) {
    const QColor a(image.pixel(at)), b = QColor::fromRgba(primary);
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24;
  };
  // A 40 circle centred in a 48 cell has its top edge at y = 4.
  const QPoint ring(24, 4);     // the top of the 40 circle in the 48 cell
  const QPoint inside(12, 24);  // within the circle, clear of the digits
  QVERIFY(near(todayCell, ring));
  QVERIFY(!near(todayCell, inside));
  QVERIFY(near(selectedCell, inside));
  // A neighbour of other, two or four days from today and in the same month, is neither today nor
  // selected and has no fill there.
  QVERIFY(!near(overlay.dayButton(other.addDays(other.day() > 1 ? -1 : 1))->grab().toImage(), inside));
}

void TestDatePicker::closingTheWindowGivesNone() {
  std::optional<std::optional<QDate>> result;
  QVERIFY(open(QDate(2000, 1, 1), QLocale(), &result));
  // Destroying the window while the picker is open must end the wait with an empty result rather
  // than leave the coroutine suspended.
  _window.reset();
  QTRY_VERIFY(result);
  QCOMPARE(*result, std::optional<QDate>());
}

// Provides main with the QApplication that the widgets need.
QTEST_MAIN(TestDatePicker)
#include "tst_date_picker.moc"
