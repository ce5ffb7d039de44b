// What the console's customer cards make of stored values: times, sign-in methods, the avatar
// letter and the em dash of an empty line. Runs in the Asia/Jerusalem time zone (set by CTest)
// with Arabic as the default locale, so local time and ASCII digits are both visible.

#include <QTest>
#include <QTimeZone>

#include "app/i18n.h"
#include "app/main/admin_dashboard.h"
#include "tavrel/services/cloud/cloud_values.h"

using orvessa::AdminDashboard;
using orvessa::I18n;
using tavrel::Timestamp;

class TestAdminCards : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void time_data();
  void time();
  void providerLabel_data();
  void providerLabel();
  void initial_data();
  void initial();
  void row_data();
  void row();
};

void TestAdminCards::initTestCase() {
  // The expected strings below hold only in this zone, so a run without the zone CTest sets stops
  // here instead of failing row by row with shifted hours.
  QCOMPARE(QTimeZone::systemTimeZoneId(), QByteArray("Asia/Jerusalem"));
  // The app's own locale may be Arabic; the times still use ASCII digits.
  QLocale::setDefault(QLocale(QLocale::Arabic));
}

// Each row gives a stored value and the text a card shows for it; an empty expected text means the
// value is not read as a time at all.
void TestAdminCards::time_data() {
  QTest::addColumn<QVariant>("value");
  QTest::addColumn<QString>("expected");
  // Wraps whole seconds and nanoseconds as a Timestamp in a QVariant, the type the dashboard tests
  // store for time fields.
  const auto stamp = [](qint64 seconds, qint32 nanos) { return QVariant::fromValue(Timestamp{seconds, nanos}); };
  // 1700000000 is 2023-11-14 22:13:20 UTC, two hours behind Jerusalem in November.
  QTest::addRow("timestamp") << stamp(1700000000, 0) << QStringLiteral("2023-11-15 00:13");
  // Adding 39.999999999 s to 22:13:20 UTC gives 22:13:59.999999999; rounding to the second would
  // reach 22:14 and show 00:14, so 00:13 proves seconds and fraction are dropped.
  QTest::addRow("timestamp, fraction cut, not rounded")
      << stamp(1700000039, 999999999) << QStringLiteral("2023-11-15 00:13");
  // 09:30 UTC in July shows as 12:30, three hours ahead, against two hours in the winter rows.
  QTest::addRow("date-time value, summer time")
      << QVariant(QDateTime(QDate(2024, 7, 1), QTime(9, 30), QTimeZone::utc())) << QStringLiteral("2024-07-01 12:30");
  // The same instant as the first row given as 1,700,000,000,000, so plain integers are read as
  // milliseconds since the epoch.
  QTest::addRow("integer milliseconds") << QVariant(qint64(1700000000000)) << QStringLiteral("2023-11-15 00:13");
  QTest::addRow("the epoch") << QVariant(0) << QStringLiteral("1970-01-01 02:00");
  // Negative counts go back in time: minus 86,400,000 ms is one day before the epoch, again at
  // 02:00 local.
  QTest::addRow("before the epoch") << QVariant(-86400000) << QStringLiteral("1969-12-31 02:00");
  QTest::addRow("unsigned integer") << QVariant(quint64(86400000)) << QStringLiteral("1970-01-02 02:00");
  // This value, 100,000,000 days and one millisecond after the epoch, gives no text.
  QTest::addRow("integer beyond the range") << QVariant(qint64(8640000000000001)) << QString();
  QTest::addRow("unsigned beyond the range") << QVariant(std::numeric_limits<quint64>::max()) << QString();
  // Texts without an offset are taken as local wall time and shown unshifted; a bare date shows
  // midnight.
  QTest::addRow("date") << QVariant(QStringLiteral("2024-03-05")) << QStringLiteral("2024-03-05 00:00");
  QTest::addRow("date without hyphens") << QVariant(QStringLiteral("20240305")) << QStringLiteral("2024-03-05 00:00");
  QTest::addRow("local date-time") << QVariant(QStringLiteral("2024-03-05T14:07"))
                                   << QStringLiteral("2024-03-05 14:07");
  // A blank may stand where T goes, and seconds and a fraction are read but cut off.
  QTest::addRow("blank before the time, seconds, fraction")
      << QVariant(QStringLiteral("2024-03-05 14:07:59.999")) << QStringLiteral("2024-03-05 14:07");
  QTest::addRow("compact date-time") << QVariant(QStringLiteral("20240305T140759"))
                                     << QStringLiteral("2024-03-05 14:07");
  // With Z the text is UTC and is moved to local time: 12:00 becomes 14:00.
  QTest::addRow("UTC") << QVariant(QStringLiteral("2024-03-05T12:00:00Z")) << QStringLiteral("2024-03-05 14:00");
  // 12:00 at +05:30 is 06:30 UTC, which is 08:30 here.
  QTest::addRow("offset with colon") << QVariant(QStringLiteral("2024-03-05T12:00:00+05:30"))
                                     << QStringLiteral("2024-03-05 08:30");
  // 12:00 at -01:00 is 13:00 UTC, 15:00 here.
  QTest::addRow("negative offset without colon")
      << QVariant(QStringLiteral("2024-03-05T12:00:00-0100")) << QStringLiteral("2024-03-05 15:00");
  // 12:00 at +01 is 11:00 UTC, 13:00 here.
  QTest::addRow("offset in hours") << QVariant(QStringLiteral("2024-03-05T12:00+01"))
                                   << QStringLiteral("2024-03-05 13:00");
  // Moving to local time can change the date: 23:30 UTC is 01:30 on the next day.
  QTest::addRow("across the date line") << QVariant(QStringLiteral("2024-03-05T23:30:00Z"))
                                        << QStringLiteral("2024-03-06 01:30");
  // Dates that fit the pattern but do not exist give no text.
  QTest::addRow("month 13") << QVariant(QStringLiteral("2024-13-01")) << QString();
  QTest::addRow("30 February") << QVariant(QStringLiteral("2024-02-30")) << QString();
  QTest::addRow("not a date") << QVariant(QStringLiteral("yesterday")) << QString();
  // A no-break space counts as blank, so this text gives nothing.
  QTest::addRow("blank text") << QVariant(QStringLiteral(" \u00a0 ")) << QString();
  QTest::addRow("empty text") << QVariant(QString()) << QString();
  // A leading blank is not trimmed away; the whole text is refused.
  QTest::addRow("blank before the date") << QVariant(QStringLiteral(" 2024-03-05")) << QString();
  QTest::addRow("missing") << QVariant() << QString();
  QTest::addRow("null") << QVariant::fromValue(nullptr) << QString();
  QTest::addRow("boolean") << QVariant(true) << QString();
  // A fraction refuses the value even though its whole part is a valid millisecond count.
  QTest::addRow("number with a fraction") << QVariant(1700000000000.5) << QString();
  QTest::addRow("map") << QVariant(QVariantMap{{QStringLiteral("seconds"), 1}}) << QString();
}

void TestAdminCards::time() {
  QFETCH(QVariant, value);
  QFETCH(QString, expected);
  // _time takes any QVariant and returns the displayed text; this checks it directly, without
  // building a card.
  QCOMPARE(AdminDashboard::_time(value), expected);
}

void TestAdminCards::providerLabel_data() {
  QTest::addColumn<QString>("lang");
  QTest::addColumn<QString>("ids");
  QTest::addColumn<QString>("expected");
  // ids is a comma-separated list of sign-in method ids; known ids become words of the page's
  // language, joined with that language's separator.
  QTest::addRow("both, English") << "en"
                                 << "password,google.com"
                                 << "Email and password, Google";
  // Arabic joins with the Arabic comma U+060C and a blank, where English and Hebrew use a Latin
  // comma.
  QTest::addRow("both, Arabic comma") << "ar"
                                      << "password,google.com" << QStringLiteral("الإيميل وكلمة المرور، حساب جوجل");
  QTest::addRow("both, Hebrew") << "he"
                                << "password,google.com" << QStringLiteral("אימייל וסיסמה, גוגל");
  // Each piece is trimmed before lookup, so blanks and a tab do not stop the match.
  QTest::addRow("blanks around the pieces") << "en"
                                            << " password ,\tgoogle.com "
                                            << "Email and password, Google";
  // The id firebase is dropped, so a list of only that id gives an empty label.
  QTest::addRow("firebase alone") << "en"
                                  << "firebase"
                                  << "";
  QTest::addRow("empty") << "en"
                         << ""
                         << "";
  // Empty pieces are dropped as well.
  QTest::addRow("commas and blanks only") << "en"
                                          << " , ,,"
                                          << "";
  // Repeats are not merged.
  QTest::addRow("repeated ids all appear") << "en"
                                           << "password,password"
                                           << "Email and password, Email and password";
  // Unknown ids pass through as written, in their place, while firebase is still dropped.
  QTest::addRow("other ids unchanged") << "ar"
                                       << "phone,firebase,github.com" << QStringLiteral("phone، github.com");
  // Lookup is exact: a capital P is not the known id and is shown as it stands.
  QTest::addRow("case matters") << "en"
                                << "Password"
                                << "Password";
}

void TestAdminCards::providerLabel() {
  QFETCH(QString, lang);
  QFETCH(QString, ids);
  QFETCH(QString, expected);
  // I18n(lang) picks the language whose words and separator the label uses.
  QCOMPARE(AdminDashboard::_providerLabel(I18n(lang), ids), expected);
}

void TestAdminCards::initial_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("email");
  QTest::addColumn<QString>("expected");
  // The initial is the first character of the name, upper-cased, so a lower-case name still gives
  // a capital.
  QTest::addRow("name") << "noa levi"
                        << "x@example.com"
                        << "N";
  QTest::addRow("no name: the e-mail") << ""
                                       << "dana@example.com"
                                       << "D";
  // U+3000, the ideographic space, counts as blank, so the e-mail supplies the letter.
  QTest::addRow("blank name: the e-mail") << " \u3000"
                                          << "eli@example.com"
                                          << "E";
  // With neither a name nor an e-mail the avatar shows a question mark.
  QTest::addRow("neither") << ""
                           << ""
                           << "?";
  QTest::addRow("blank name, no e-mail") << "  "
                                         << ""
                                         << "?";
  QTest::addRow("Hebrew") << QStringLiteral("שרה") << "" << QStringLiteral("ש");
  // U+1D400 takes two UTF-16 units; both are kept, so the initial is a whole character and not
  // half a surrogate pair.
  QTest::addRow("a character beyond 16 bits") << QStringLiteral("\U0001D400bc") << "" << QStringLiteral("\U0001D400");
}

void TestAdminCards::initial() {
  QFETCH(QString, name);
  QFETCH(QString, email);
  QFETCH(QString, expected);
  QCOMPARE(AdminDashboard::_initial(name, email), expected);
}

void TestAdminCards::row_data() {
  QTest::addColumn<QString>("value");
  QTest::addColumn<QString>("expected");
  // The row is the label, a colon and a blank, then the value.
  QTest::addRow("value") << "050 1234567"
                         << "Phone: 050 1234567";
  // The value is not trimmed: its leading blank follows the colon's blank, giving two.
  QTest::addRow("kept unchanged, blanks too") << " 050 "
                                              << "Phone:  050 ";
  QTest::addRow("empty: em dash") << "" << QStringLiteral("Phone: \u2014");
  // Tab, U+3000 and U+FEFF count as blank along with the space, so the row shows the em dash.
  QTest::addRow("blank: em dash") << QStringLiteral(" \t\u3000\ufeff") << QStringLiteral("Phone: \u2014");
}

void TestAdminCards::row() {
  QFETCH(QString, value);
  QFETCH(QString, expected);
  QCOMPARE(AdminDashboard::_row(QStringLiteral("Phone"), value), expected);
}

QTEST_GUILESS_MAIN(TestAdminCards)
#include "tst_admin_cards.moc"
