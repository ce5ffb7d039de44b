/*
 * Exercises the app's date helpers: the value wideTop gives on either side of a width of 900, the
 * per-language text for one fixed date, and the picker that pickAppDate opens as an overlay inside
 * the context widget's window. The pick coroutine writes the picker's answer through a pointer. A
 * test can therefore find the overlay with findChild, drive it by hand, and poll until the outer
 * optional is filled. An empty inner optional then means no date was chosen.
 */
#include <qcorotask.h>

#include <QTest>

#include "app/i18n.h"
#include "app/main/app_dates.h"
#include "tavrel/ui/date_picker/date_picker.h"

using orvessa::I18n;
using tavrel::DatePickerOverlay;

namespace {

// The outer optional stays empty until the awaited picker returns, so callers poll it to learn
// that the picker has finished. The inner optional carries the chosen date or nothing.
QCoro::Task<> pick(QWidget* context, QString lang, std::optional<QDate> initial,
                   std::optional<std::optional<QDate>>* out) {
  // Lives in the coroutine frame, so it stays valid across the suspension at co_await.
  const I18n i18n(lang);
  *out = co_await orvessa::pickAppDate(context, i18n, initial);
}

}  // namespace

class TestAppDates : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void wideTopFollowsWidth_data();
  void wideTopFollowsWidth();
  void formatsPerLanguage_data();
  void formatsPerLanguage();
  void pickerRange_data();
  void pickerRange();
  void dismissalGivesNone();
};

void TestAppDates::wideTopFollowsWidth_data() {
  QTest::addColumn<double>("width");
  QTest::addColumn<double>("top");
  // Both rows straddle the boundary. Just below 900 gives 8 and exactly 900 gives 28, so 900
  // itself already counts as wide.
  QTest::addRow("899.9") << 899.9 << 8.0;
  QTest::addRow("900") << 900.0 << 28.0;
}

void TestAppDates::wideTopFollowsWidth() {
  QFETCH(double, width);
  QFETCH(double, top);
  QCOMPARE(orvessa::wideTop(width), top);
  // The same answer must come from a widget. The inner child's own size is never set, so only the
  // window's width can decide.
  QWidget window;
  auto* inner = new QWidget(&window);
  window.resize(static_cast<int>(width), 300);
  QCOMPARE(orvessa::wideTop(inner), top);
}

void TestAppDates::formatsPerLanguage_data() {
  QTest::addColumn<QString>("lang");
  QTest::addColumn<QString>("expected");
  // ICU 72's "yMMMd" in en-GB, ar and he; any other code reads as British English.
  QTest::addRow("en") << QStringLiteral("en") << QStringLiteral("17 Mar 1987");
  QTest::addRow("fr") << QStringLiteral("fr") << QStringLiteral("17 Mar 1987");
  QTest::addRow("ar") << QStringLiteral("ar")
                      << QString::fromUtf16(u"\u0661\u0667 \u0645\u0627\u0631\u0633 \u0661\u0669\u0668\u0667");
  QTest::addRow("he") << QStringLiteral("he") << QString::fromUtf16(u"17 \u05D1\u05DE\u05E8\u05E5 1987");
}

void TestAppDates::formatsPerLanguage() {
  QFETCH(QString, lang);
  QFETCH(QString, expected);
  QCOMPARE(orvessa::formatAppDate(I18n(lang), QDate(1987, 3, 17)), expected);
}

void TestAppDates::pickerRange_data() {
  QTest::addColumn<QString>("lang");
  QTest::addColumn<std::optional<QDate>>("initial");
  QTest::addColumn<QDate>("opensOn");
  // With no initial date the picker opens on 1 January 2000.
  QTest::addRow("no initial") << QStringLiteral("en") << std::optional<QDate>() << QDate(2000, 1, 1);
  QTest::addRow("given initial, Arabic") << QStringLiteral("ar") << std::optional<QDate>(QDate(1987, 3, 17))
                                         << QDate(1987, 3, 17);
}

void TestAppDates::pickerRange() {
  QFETCH(QString, lang);
  QFETCH(std::optional<QDate>, initial);
  QFETCH(QDate, opensOn);
  QWidget window;
  auto* context = new QWidget(&window);
  window.resize(800, 600);
  window.show();
  std::optional<std::optional<QDate>> result;
  // The task starts at once and runs up to its co_await, so the overlay already exists when
  // findChild looks for it on the next line.
  auto task = pick(context, lang, initial, &result);
  auto* overlay = window.findChild<DatePickerOverlay*>();
  QVERIFY(overlay);
  QCOMPARE(overlay->selectedDate(), opensOn);
  QCOMPARE(overlay->firstDate(), QDate(1940, 1, 1));
  QCOMPARE(overlay->lastDate(), QDate::currentDate());
  QCOMPARE(overlay->pickerLocale(), I18n(lang).dateLocale());
  // The range is 1 January 1940 to today, both ends included. select returns false for the day
  // before the start and the day after today, and true for the first allowed day.
  QVERIFY(!overlay->select(QDate(1939, 12, 31)));
  QVERIFY(!overlay->select(QDate::currentDate().addDays(1)));
  QVERIFY(overlay->select(QDate(1940, 1, 1)));
  overlay->confirm();
  // The answer is polled rather than read at once, because the coroutine may resume only after
  // confirm returns.
  QTRY_VERIFY(result);
  QCOMPARE(*result, std::optional<QDate>(QDate(1940, 1, 1)));
}

void TestAppDates::dismissalGivesNone() {
  QWidget window;
  window.show();
  std::optional<std::optional<QDate>> result;
  // Hebrew with no initial date. Only the dismissal path matters here.
  auto task = pick(&window, QStringLiteral("he"), std::nullopt, &result);
  auto* overlay = window.findChild<DatePickerOverlay*>();
  QVERIFY(overlay);
  overlay->dismiss();
  QTRY_VERIFY(result);
  // Dismissal still fills the outer optional, but with an empty inner one. This tells "no choice"
  // apart from "not finished".
  QCOMPARE(*result, std::optional<QDate>());
}

QTEST_MAIN(TestAppDates)
#include "tst_app_dates.moc"
