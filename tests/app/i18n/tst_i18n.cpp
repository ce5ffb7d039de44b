/*
 * Checks the app's text tables and the I18n lookups built on them. The English, Arabic and Hebrew
 * tables must share one key set, with no empty values and no direction marks in the right-to-left
 * ones. Lookups fall back to English for any code that is not exactly "ar" or "he", and to the key
 * itself for unknown keys, while direction and date locale follow the same code. Composed texts,
 * the mapping of sign-in error codes to text keys, and the trimming of white space at both ends
 * are checked through data rows, most of them run in all three languages so a broken mapping fails
 * wherever it shows.
 */
#include <QLocale>
#include <QSet>
#include <QTest>

#include "app/i18n.h"
#include "app/text_util.h"

using namespace Qt::StringLiterals;
using orvessa::I18n;

class TestI18n : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void tablesHoldTheSameKeys();
  void textsCarryNoDirectionMarks();
  void lookup_data();
  void lookup();
  void direction_data();
  void direction();
  void composed_data();
  void composed();
  void countIgnoresTheAppLocale();
  void authError_data();
  void authError();
  void googleAuthError_data();
  void googleAuthError();
  void trimText_data();
  void trimText();
};

namespace {

// Builds a set from the hash's keys alone, so tables compare by key set regardless of order or
// values.
QSet<QString> keysOf(const QHash<QString, QString>& table) { return QSet<QString>(table.keyBegin(), table.keyEnd()); }

}  // namespace

void TestI18n::tablesHoldTheSameKeys() {
  const QSet<QString> english = keysOf(orvessa::enTexts);
  // Pins the English count at 80, so adding a key to English without adding it to the Arabic and
  // Hebrew tables fails the two set comparisons below.
  QCOMPARE(english.size(), 80);
  QCOMPARE(keysOf(orvessa::arTexts), english);
  QCOMPARE(keysOf(orvessa::heTexts), english);
  for (const auto* table : {&orvessa::enTexts, &orvessa::arTexts, &orvessa::heTexts}) {
    for (auto it = table->cbegin(); it != table->cend(); ++it) {
      // An empty value would show as a blank in the UI; the key is printed on failure so the entry
      // can be found.
      QVERIFY2(!it.value().isEmpty(), qPrintable(it.key()));
    }
  }
}

void TestI18n::textsCarryNoDirectionMarks() {
  // Direction belongs to the layout; marks pasted along with right-to-left texts would fight it.
  const auto isDirectionMark = [](char16_t c) {
    // Single code points plus two closed ranges; any entry containing one of them fails with its
    // key printed.
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
  };
  // Only the right-to-left tables are scanned; the English table is not checked for marks.
  for (const auto* table : {&orvessa::arTexts, &orvessa::heTexts}) {
    for (auto it = table->cbegin(); it != table->cend(); ++it) {
      for (QChar c : it.value()) {
        QVERIFY2(!isDirectionMark(c.unicode()), qPrintable(it.key()));
      }
    }
  }
}

void TestI18n::lookup_data() {
  QTest::addColumn<QString>("lang");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("expected");

  QTest::addRow("en") << u"en"_s << u"save"_s << u"Save"_s;
  QTest::addRow("ar") << u"ar"_s << u"welcomeTitle"_s << u"أهلاً بك في أورفيسا"_s;
  QTest::addRow("he") << u"he"_s << u"uploading"_s << u"שומר…"_s;
  QTest::addRow("ar keeps Latin names") << u"ar"_s << u"googleSignIn"_s << u"المتابعة عبر Google"_s;
  QTest::addRow("he provider label") << u"he"_s << u"adminProviderGoogle"_s << u"גוגל"_s;
  // Codes compare exactly: anything but "ar" and "he" is English.
  QTest::addRow("AR is English") << u"AR"_s << u"welcomeTitle"_s << u"Welcome to Orvessa"_s;
  // Region-qualified codes are not matched by prefix, so "ar-SA" falls back to English like "AR"
  // does.
  QTest::addRow("ar-SA is English") << u"ar-SA"_s << u"welcomeTitle"_s << u"Welcome to Orvessa"_s;
  QTest::addRow("fr is English") << u"fr"_s << u"productsLead"_s << u"Tap a section to see what’s inside."_s;
  QTest::addRow("empty code is English") << QString() << u"signOut"_s << u"Sign out"_s;
  // A key missing from the table comes back unchanged in every language, so a missing text shows
  // its key rather than nothing.
  QTest::addRow("unknown key en") << u"en"_s << u"noSuchKey"_s << u"noSuchKey"_s;
  QTest::addRow("unknown key ar") << u"ar"_s << u"noSuchKey"_s << u"noSuchKey"_s;
  QTest::addRow("unknown key he") << u"he"_s << u"noSuchKey"_s << u"noSuchKey"_s;
  // "Save" is not a key, so its lookup echoes itself, which here happens to equal the English text
  // of "save".
  QTest::addRow("keys are case-sensitive") << u"en"_s << u"Save"_s << u"Save"_s;
  QTest::addRow("key of other case") << u"en"_s << u"SAVE"_s << u"SAVE"_s;
  // An empty key yields an empty string, consistent with the echo rule.
  QTest::addRow("empty key") << u"he"_s << QString() << QString();
}

void TestI18n::lookup() {
  QFETCH(QString, lang);
  QFETCH(QString, key);
  QFETCH(QString, expected);
  const I18n i18n(lang);
  // The code is kept exactly as given, even "AR" or empty, though only exact "ar" and "he" change
  // the texts.
  QCOMPARE(i18n.lang, lang);
  QCOMPARE(i18n.t(key), expected);
}

void TestI18n::direction_data() {
  QTest::addColumn<QString>("lang");
  QTest::addColumn<bool>("rtl");
  QTest::addColumn<QLocale>("locale");

  const QLocale british(QLocale::English, QLocale::UnitedKingdom);
  QTest::addRow("en") << u"en"_s << false << british;
  QTest::addRow("ar") << u"ar"_s << true << QLocale(QLocale::Arabic);
  QTest::addRow("he") << u"he"_s << true << QLocale(QLocale::Hebrew);
  // Capitalised codes such as "AR" and "He" are left-to-right with the British English locale,
  // like any other code that is not exactly "ar" or "he".
  QTest::addRow("AR") << u"AR"_s << false << british;
  QTest::addRow("He") << u"He"_s << false << british;
  QTest::addRow("fr") << u"fr"_s << false << british;
  QTest::addRow("empty") << QString() << false << british;
}

void TestI18n::direction() {
  QFETCH(QString, lang);
  QFETCH(bool, rtl);
  QFETCH(QLocale, locale);
  const I18n i18n(lang);
  QCOMPARE(i18n.isRtl(), rtl);
  QCOMPARE(i18n.dateLocale(), locale);
  QCOMPARE(i18n.dateLocale().language(), locale.language());
  // Left-to-right rows also pin the locale name to en_GB, beyond equality with the locale built
  // from English and United Kingdom.
  if (!rtl) {
    QCOMPARE(i18n.dateLocale().name(), u"en_GB"_s);
  }
}

void TestI18n::composed_data() {
  QTest::addColumn<QString>("lang");
  QTest::addColumn<QString>("actual");
  QTest::addColumn<QString>("expected");

  // The texts are built here in the data function; composed() only compares them, and the lang
  // column labels the row without being read.
  const I18n en(u"en"_s);
  const I18n ar(u"ar"_s);
  const I18n he(u"he"_s);
  const I18n fr(u"fr"_s);
  QTest::addRow("en hello") << en.lang << en.helloName(u"Dana"_s) << u"Welcome, Dana"_s;
  // An empty name keeps the separator: the result is "Welcome, " with its trailing space.
  QTest::addRow("en hello empty") << en.lang << en.helloName(QString()) << u"Welcome, "_s;
  QTest::addRow("ar hello empty") << ar.lang << ar.helloName(QString()) << u"أهلاً وسهلاً "_s;
  QTest::addRow("he hello empty") << he.lang << he.helloName(QString()) << u"שלום "_s;
  QTest::addRow("fr hello") << fr.lang << fr.helloName(u"Luc"_s) << u"Welcome, Luc"_s;
  QTest::addRow("en count 0") << en.lang << en.productsCount(0) << u"0 products"_s;
  // There is no singular form: a count of 1 still gives "1 products".
  QTest::addRow("en count 1") << en.lang << en.productsCount(1) << u"1 products"_s;
  // Counts are not digit-grouped: 12345 stays "12345" with no separators.
  QTest::addRow("en count ungrouped") << en.lang << en.productsCount(12345) << u"12345 products"_s;
  QTest::addRow("ar count 1") << ar.lang << ar.productsCount(1) << u"1 منتجات"_s;
  QTest::addRow("he count 0") << he.lang << he.productsCount(0) << u"0 מוצרים"_s;
  QTest::addRow("en chat") << en.lang << en.whatsappMsg(u"Monthly books"_s)
                           << u"Hello Orvessa, I would like to request this service: Monthly books"_s;
  QTest::addRow("ar chat") << ar.lang << ar.whatsappMsg(u"دفاتر شهرية"_s)
                           << u"مرحبا أورفيسا، أريد طلب هذه الخدمة: دفاتر شهرية"_s;
  QTest::addRow("he chat") << he.lang << he.whatsappMsg(u"מע״מ"_s) << u"שלום אורבסה, ברצוני לבקש את השירות: מע״מ"_s;
}

void TestI18n::composed() {
  QFETCH(QString, actual);
  QFETCH(QString, expected);
  QCOMPARE(actual, expected);
}

void TestI18n::countIgnoresTheAppLocale() {
  // The root view makes dateLocale() the app's locale; counts must still use Western digits.
  const QLocale previous;
  // The default locale is Arabic only for the one call and is restored before the comparison, so a
  // failing comparison does not leave later tests under an Arabic default.
  QLocale::setDefault(QLocale(QLocale::Arabic));
  const QString count = I18n(u"ar"_s).productsCount(1234);
  QLocale::setDefault(previous);
  // The expected digits are plain ASCII 1234, so productsCount must not take its number formatting
  // from the default locale.
  QCOMPARE(count, u"1234 منتجات"_s);
}

void TestI18n::authError_data() {
  QTest::addColumn<QString>("code");
  QTest::addColumn<QString>("key");

  for (const QString& code :
       {u"invalid-credential"_s, u"wrong-password"_s, u"user-not-found"_s, u"INVALID_LOGIN_CREDENTIALS"_s}) {
    // Row names are the codes themselves, passed as UTF-16 through %ls.
    QTest::addRow("%ls", qUtf16Printable(code)) << code << u"authWrong"_s;
  }
  QTest::addRow("invalid-email") << u"invalid-email"_s << u"authEmail"_s;
  for (const QString& code :
       {u"email-already-in-use"_s, u"account-exists-with-different-credential"_s, u"credential-already-in-use"_s}) {
    QTest::addRow("%ls", qUtf16Printable(code)) << code << u"emailExists"_s;
  }
  QTest::addRow("weak-password") << u"weak-password"_s << u"authWeak"_s;
  QTest::addRow("user-disabled") << u"user-disabled"_s << u"authDisabled"_s;
  QTest::addRow("too-many-requests") << u"too-many-requests"_s << u"authBusy"_s;
  QTest::addRow("network-request-failed") << u"network-request-failed"_s << u"authNetwork"_s;
  // Matching is exact: the lower-case form of the login-credentials code, a different letter case
  // and a leading space all fall through to the generic authFailed key.
  QTest::addRow("lower-case login credentials") << u"invalid_login_credentials"_s << u"authFailed"_s;
  QTest::addRow("other case") << u"Invalid-Email"_s << u"authFailed"_s;
  QTest::addRow("padded") << u" weak-password"_s << u"authFailed"_s;
  QTest::addRow("unknown") << u"internal-error"_s << u"authFailed"_s;
  QTest::addRow("empty") << QString() << u"authFailed"_s;
}

void TestI18n::authError() {
  QFETCH(QString, code);
  QFETCH(QString, key);
  // Each row is checked in all three languages against t(key), so the code-to-key mapping must be
  // the same whatever the language.
  for (const QString& lang : {u"en"_s, u"ar"_s, u"he"_s}) {
    const I18n i18n(lang);
    QCOMPARE(i18n.authError(code), i18n.t(key));
  }
}

void TestI18n::googleAuthError_data() {
  QTest::addColumn<QString>("code");
  QTest::addColumn<QString>("key");  // empty: no message at all

  for (const QString& code :
       {u"account-exists-with-different-credential"_s, u"email-already-in-use"_s, u"credential-already-in-use"_s}) {
    QTest::addRow("%ls", qUtf16Printable(code)) << code << u"emailExists"_s;
  }
  for (const QString& code : {u"popup-closed-by-user"_s, u"canceled"_s, u"web-context-cancelled"_s,
                              u"sign_in_canceled"_s, u"cancelled-popup-request"_s}) {
    // Cancellation codes map to an empty text, so backing out of the Google sign-in shows no
    // message.
    QTest::addRow("%ls", qUtf16Printable(code)) << code << QString();
  }
  QTest::addRow("unknown") << u"unknown"_s << u"googleError"_s;
  // Password failures of the other sign-in do not leak into the Google one.
  QTest::addRow("invalid-credential") << u"invalid-credential"_s << u"googleError"_s;
  // Cancellation matching is exact as well: "Canceled" with a capital and the "cancelled" spelling
  // get the ordinary Google error, unlike "canceled" and "web-context-cancelled" above.
  QTest::addRow("Canceled") << u"Canceled"_s << u"googleError"_s;
  QTest::addRow("cancelled") << u"cancelled"_s << u"googleError"_s;
  QTest::addRow("empty") << QString() << u"googleError"_s;
}

void TestI18n::googleAuthError() {
  QFETCH(QString, code);
  QFETCH(QString, key);
  for (const QString& lang : {u"en"_s, u"ar"_s, u"he"_s}) {
    const I18n i18n(lang);
    const QString text = i18n.googleAuthError(code);
    // An empty key column means the text itself must be empty in every language, rather than being
    // compared with t() of an empty key.
    if (key.isEmpty()) {
      QVERIFY(text.isEmpty());
    } else {
      QCOMPARE(text, i18n.t(key));
    }
  }
}

void TestI18n::trimText_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("trimmed");

  // White space removed from both ends: these code points plus the two ranges appended below,
  // U+0009 to U+000D and U+2000 to U+200A.
  QList<char16_t> trimmedChars = {0x0020, 0x0085, 0x00A0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF};
  for (char16_t c = 0x0009; c <= 0x000D; ++c) {
    trimmedChars << c;
  }
  for (char16_t c = 0x2000; c <= 0x200A; ++c) {
    trimmedChars << c;
  }
  for (char16_t c : trimmedChars) {
    const QString blank(QChar{c});
    // One blank before "a b" and two after it show that repeated end characters are stripped while
    // the inner space stays; for 0x0020 the row is " a b  " and expects "a b".
    QTest::addRow("U+%04X", unsigned(c)) << blank + u"a b"_s + blank + blank << u"a b"_s;
  }
  // Invisible, but not white space: these stay.
  for (char16_t c :
       {char16_t(0x200B), char16_t(0x200C), char16_t(0x200D), char16_t(0x2060), char16_t(0x180E), char16_t(0x200E)}) {
    const QString kept(QChar{c});
    // Kept characters at both ends also shield the spaces next to them, since trimming stops at
    // the first character that is not white space.
    QTest::addRow("keeps U+%04X", unsigned(c)) << kept + u" x "_s + kept << kept + u" x "_s + kept;
  }
  // Only the ends go: the no-break space inside the name survives, as does the space after it.
  QTest::addRow("inside kept") << u"\t Dana\u00A0 Levi \r\n"_s << u"Dana\u00A0 Levi"_s;
  QTest::addRow("mixed ends") << u"\uFEFF\u3000\u2029x\u0085\u205F"_s << u"x"_s;
  QTest::addRow("untouched") << u"x"_s << u"x"_s;
  QTest::addRow("empty") << QString() << QString();
  // A string made only of blanks trims to empty, so isBlankText is true for it.
  QTest::addRow("only blanks") << u" \t\u00A0\uFEFF\u2007"_s << QString();
  QTest::addRow("only zero width space") << u"\u200B"_s << u"\u200B"_s;
}

void TestI18n::trimText() {
  QFETCH(QString, input);
  QFETCH(QString, trimmed);
  QCOMPARE(orvessa::trimText(input), trimmed);
  // isBlankText must agree with trimText: blank exactly when the trimmed result is empty.
  QCOMPARE(orvessa::isBlankText(input), trimmed.isEmpty());
}

QTEST_GUILESS_MAIN(TestI18n)
#include "tst_i18n.moc"
