/*
 * Checks the date service against three locales: their locale data loads when all three are
 * awaited together, and the "yMMMd" skeleton resolves to a per-locale pattern and formatted text.
 * An invalid date formats to an empty string.
 */
#include <qcorotask.h>

#include <QTest>

#include "tavrel/services/date/date_format.h"

using tavrel::DateFormat;

class TestDateFormat : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void loadsTogether();
  void formatsSkeleton_data();
  void formatsSkeleton();
  void invalidDateIsEmpty();
};

void TestDateFormat::loadsTogether() {
  // The start-up awaits three loads as one; each must finish without throwing.
  bool done = false;
  // All three tasks are created before the first co_await, so the loads are under way together
  // instead of one after another. The flag is set only once all three have finished, so QVERIFY
  // fails if the coroutine never reached its end.
  auto all = [](bool* flag) -> QCoro::Task<> {
    auto a = DateFormat::loadLocaleData(QLocale(QLocale::English, QLocale::UnitedKingdom));
    auto b = DateFormat::loadLocaleData(QLocale(QLocale::Arabic));
    auto c = DateFormat::loadLocaleData(QLocale(QLocale::Hebrew));
    co_await a;
    co_await b;
    co_await c;
    *flag = true;
  };
  QCoro::waitFor(all(&done));
  QVERIFY(done);
}

void TestDateFormat::formatsSkeleton_data() {
  // Computed once with ICU 72's own generator and formatter for "yMMMd".
  QTest::addColumn<QLocale>("locale");
  QTest::addColumn<QString>("pattern");
  QTest::addColumn<QString>("expected");
  QTest::addRow("en-GB") << QLocale(QLocale::English, QLocale::UnitedKingdom) << QStringLiteral("d MMM y")
                         << QStringLiteral("17 Mar 1987");
  QTest::addRow("ar") << QLocale(QLocale::Arabic) << QStringLiteral("d MMM y")
                      << QString::fromUtf16(u"\u0661\u0667 \u0645\u0627\u0631\u0633 \u0661\u0669\u0668\u0667");
  QTest::addRow("he") << QLocale(QLocale::Hebrew) << QString::fromUtf16(u"d \u05D1MMM y")
                      << QString::fromUtf16(u"17 \u05D1\u05DE\u05E8\u05E5 1987");
}

void TestDateFormat::formatsSkeleton() {
  QFETCH(QLocale, locale);
  QFETCH(QString, pattern);
  QFETCH(QString, expected);
  // Both the chosen pattern and the text for 17 March 1987 are compared. For example, en-GB
  // resolves "yMMMd" to "d MMM y", which gives "17 Mar 1987".
  QCOMPARE(DateFormat::bestPattern(locale, QStringLiteral("yMMMd")), pattern);
  QCOMPARE(DateFormat::formatSkeleton(QDate(1987, 3, 17), locale, QStringLiteral("yMMMd")), expected);
}

void TestDateFormat::invalidDateIsEmpty() {
  // A default-constructed QDate is invalid, and formatting it must give empty text rather than a
  // throw or placeholder text.
  QVERIFY(
      DateFormat::formatSkeleton(QDate(), QLocale(QLocale::English, QLocale::UnitedKingdom), QStringLiteral("yMMMd"))
          .isEmpty());
}

QTEST_GUILESS_MAIN(TestDateFormat)
#include "tst_date_format.moc"
