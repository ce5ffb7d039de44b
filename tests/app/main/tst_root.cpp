/*
 * Tests the application root against a RootFixture that stands in for the device locale, the
 * stored preferences file and sign-out calls. At start the root shows a splash, reads the
 * preferences asynchronously and, if the welcome was never completed, signs out before building
 * the gate. A read or sign-out failure keeps the splash showing with a retry button. The file is
 * written only when the welcome is completed or a language is chosen. Each test builds the fixture
 * before the root and waits with QTRY for the asynchronous start.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QGlyphRun>
#include <QLabel>
#include <QRawFont>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>

#include "app/main/gate.h"
#include "app/main/main.h"
#include "app/main/mark.h"
#include "app/main/welcome_screen.h"
#include "root_fixture.h"
#include "support/await.h"
#include "tavrel/ui/theme/theme.h"

using namespace orvessa;
using orvessa::testing::RootFixture;

namespace {

// Gives null both before there is a gate and once the gate has moved past the welcome screen.
WelcomeScreen* welcome(const OrvessaApp& root) {
  return root.gate() != nullptr ? qobject_cast<WelcomeScreen*>(root.gate()->page()) : nullptr;
}

// Finds the button by object name within `scope`; if it is missing, the QVERIFY2 failure returns
// from this helper only, so the caller goes on.
void click(QWidget* scope, const char* name) {
  auto* button = scope->findChild<QAbstractButton*>(QString::fromLatin1(name));
  QVERIFY2(button != nullptr, name);
  button->click();
}

// The splash's line about what failed; empty when it shows none.
QString splashError(const OrvessaApp& root) {
  // Looks the label up by object name anywhere under the root, so a splash that has been removed
  // reads as showing no error.
  auto* line = root.findChild<QLabel*>(QStringLiteral("splashError"));
  return line != nullptr ? line->text() : QString();
}

}  // namespace

class TestRoot : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void firstStartShowsWelcomeInDeviceLanguage_data();
  void firstStartShowsWelcomeInDeviceLanguage();
  void completingWelcomeWritesTheFile_data();
  void completingWelcomeWritesTheFile();
  void storedPreferences_data();
  void storedPreferences();
  void unreadablePreferencesKeepSplashWithRetry_data();
  void unreadablePreferencesKeepSplashWithRetry();
  void failedSignOutSaysSoAndRetries();
  void laterLanguageChoiceWins();
  void refreshMakesANewGateWithoutReadingAgain();
  void textIsInTheFaceOfItsScript_data();
  void textIsInTheFaceOfItsScript();
};

// The old code "iw" maps to Hebrew, and a device language with no translation, such as French,
// falls back to English.
void TestRoot::firstStartShowsWelcomeInDeviceLanguage_data() {
  QTest::addColumn<QLocale>("device");
  QTest::addColumn<QString>("lang");
  QTest::addRow("english") << QLocale(QLocale::English, QLocale::UnitedStates) << QStringLiteral("en");
  QTest::addRow("arabic") << QLocale(QLocale::Arabic, QLocale::Egypt) << QStringLiteral("ar");
  QTest::addRow("hebrew") << QLocale(QLocale::Hebrew) << QStringLiteral("he");
  QTest::addRow("iw") << QLocale(QStringLiteral("iw_IL")) << QStringLiteral("he");
  QTest::addRow("french") << QLocale(QLocale::French) << QStringLiteral("en");
}

void TestRoot::firstStartShowsWelcomeInDeviceLanguage() {
  QFETCH(QLocale, device);
  QFETCH(QString, lang);
  RootFixture fixture(device);
  OrvessaApp root;
  // Right after construction the root is not ready and is still showing the splash; readiness
  // arrives through the event loop.
  QVERIFY(!root.ready());
  QVERIFY(root.findChild<SplashView*>() != nullptr);
  QTRY_VERIFY(root.ready());
  QCOMPARE(root.lang(), lang);
  QCOMPARE(root.themeMode(), tavrel::ThemeMode::light);
  QVERIFY(welcome(root) != nullptr);
  QCOMPARE(welcome(root)->i18n().lang, lang);
  // Signed out before the gate, since the welcome was never completed.
  QCOMPARE(fixture.calls, QStringList{QStringLiteral("signOut")});
  // The device language is not written at start.
  QVERIFY(!QFile::exists(fixture.file()));
}

// The expected bytes are compared exactly, so key order is part of the check: pressing start alone
// writes welcome_seen before lang, while choosing Arabic first puts lang before welcome_seen.
void TestRoot::completingWelcomeWritesTheFile_data() {
  QTest::addColumn<QStringList>("presses");
  QTest::addColumn<QByteArray>("expected");
  QTest::addRow("start only") << QStringList{QStringLiteral("start")}
                              << QByteArray(R"({"tavrel.welcome_seen":true,"tavrel.lang":"en"})");
  QTest::addRow("arabic first") << QStringList{QStringLiteral("lang-ar"), QStringLiteral("start")}
                                << QByteArray(R"({"tavrel.lang":"ar","tavrel.welcome_seen":true})");
}

void TestRoot::completingWelcomeWritesTheFile() {
  QFETCH(QStringList, presses);
  QFETCH(QByteArray, expected);
  RootFixture fixture;
  OrvessaApp root;
  QTRY_VERIFY(welcome(root) != nullptr);
  for (const QString& name : presses) {
    // A new spy for each press, created before the click, so only the rebuild caused by that press
    // is counted.
    QSignalSpy rebuilt(&root, &OrvessaApp::rebuilt);
    click(welcome(root), name.toLatin1().constData());
    QTRY_VERIFY(rebuilt.count() > 0);
  }
  QTRY_VERIFY(root.welcomeSeen());
  QCOMPARE(fixture.readFile(), expected);
  // After the welcome the gate leaves the welcome screen for good.
  QVERIFY(welcome(root) == nullptr);
}

// A JSON array reads as all defaults, and the theme value is matched case-sensitively ("Dark"
// reads as light). An unsupported language is kept as it is while the gate uses the English
// locale, and unknown keys are ignored.
void TestRoot::storedPreferences_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<QString>("lang");
  QTest::addColumn<bool>("dark");
  QTest::addColumn<bool>("welcomeSeen");
  QTest::addColumn<QString>("locale");
  QTest::addColumn<bool>("rtl");
  QTest::addRow("json array") << QByteArray("[1,2]") << QStringLiteral("en") << false << false
                              << QStringLiteral("en_GB") << false;
  QTest::addRow("Dark reads as light") << QByteArray(R"({"tavrel.theme":"Dark"})") << QStringLiteral("en") << false
                                       << false << QStringLiteral("en_GB") << false;
  QTest::addRow("dark") << QByteArray(R"({"tavrel.theme":"dark"})") << QStringLiteral("en") << true << false
                        << QStringLiteral("en_GB") << false;
  QTest::addRow("french kept, english shown")
      << QByteArray(R"({"tavrel.lang":"fr","tavrel.welcome_seen":true})") << QStringLiteral("fr") << false << true
      << QStringLiteral("en_GB") << false;
  QTest::addRow("hebrew") << QByteArray(R"({"x":1,"tavrel.lang":"he","tavrel.welcome_seen":true})")
                          << QStringLiteral("he") << false << true << QStringLiteral("he_IL") << true;
}

void TestRoot::storedPreferences() {
  QFETCH(QByteArray, file);
  QFETCH(QString, lang);
  QFETCH(bool, dark);
  QFETCH(bool, welcomeSeen);
  QFETCH(QString, locale);
  QFETCH(bool, rtl);
  RootFixture fixture;
  fixture.writeFile(file);
  OrvessaApp root;
  QTRY_VERIFY(root.ready());
  QCOMPARE(root.lang(), lang);
  QCOMPARE(root.themeMode() == tavrel::ThemeMode::dark, dark);
  QCOMPARE(root.themeController()->theme().isDark(), dark);
  QCOMPARE(root.welcomeSeen(), welcomeSeen);
  QCOMPARE(root.gate()->locale().name(), locale);
  QCOMPARE(root.gate()->layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
  // A customer who completed the welcome stays signed in.
  QCOMPARE(fixture.calls.isEmpty(), welcomeSeen);
  // Reading writes nothing.
  QCOMPARE(fixture.readFile(), file);
}

// Broken JSON, bytes that are not UTF-8, and known keys holding a value of the wrong type all
// count as unreadable; an unknown key does not.
void TestRoot::unreadablePreferencesKeepSplashWithRetry_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::addRow("broken json") << QByteArray(R"({"tavrel.lang":)");
  QTest::addRow("not utf-8") << QByteArray("{\"tavrel.lang\":\"\xff\xfe\"}");
  QTest::addRow("flag of the wrong kind") << QByteArray(R"({"tavrel.welcome_seen":"yes","keep":1})");
  QTest::addRow("text of the wrong kind") << QByteArray(R"({"tavrel.welcome_seen":true,"tavrel.lang":7})");
}

void TestRoot::unreadablePreferencesKeepSplashWithRetry() {
  QFETCH(QByteArray, file);
  RootFixture fixture;
  fixture.writeFile(file);
  OrvessaApp root;
  QTRY_COMPARE(root.loadFailure(), OrvessaApp::LoadFailure::preferences);
  QVERIFY(!root.ready());
  QCOMPARE(splashError(root), QStringLiteral("Your settings could not be read."));
  QVERIFY(root.findChild<QAbstractButton*>(QStringLiteral("splashRetry")) != nullptr);
  QCOMPARE(fixture.readFile(), file);
  // Still broken: the retry reads the file again and fails again.
  click(&root, "splashRetry");
  QTRY_COMPARE(root.loadFailure(), OrvessaApp::LoadFailure::preferences);
  // Mended meanwhile: the retry reads the file again and goes on, whatever was wrong with it.
  fixture.writeFile(R"({"tavrel.lang":"ar","keep":1})");
  click(&root, "splashRetry");
  QTRY_VERIFY(root.ready());
  QCOMPARE(root.lang(), QStringLiteral("ar"));
  QCOMPARE(root.loadFailure(), OrvessaApp::LoadFailure::none);
  // After a successful retry the splash is either gone or hidden.
  QVERIFY(root.findChild<SplashView*>() == nullptr || !root.findChild<SplashView*>()->isVisible());
}

// Only the first sign-out fails, so the retry's second call succeeds, and both calls are recorded.
void TestRoot::failedSignOutSaysSoAndRetries() {
  RootFixture fixture;
  fixture.failSignOuts = 1;
  OrvessaApp root;
  QTRY_COMPARE(root.loadFailure(), OrvessaApp::LoadFailure::signOut);
  QVERIFY(!root.ready());
  QCOMPARE(splashError(root), QStringLiteral("You could not be signed out."));
  // The welcome was never completed, so the retry signs out again before the gate.
  click(&root, "splashRetry");
  QTRY_VERIFY(root.ready());
  QCOMPARE(fixture.calls, (QStringList{QStringLiteral("signOut"), QStringLiteral("signOut")}));
  QVERIFY(welcome(root) != nullptr);
}

void TestRoot::laterLanguageChoiceWins() {
  RootFixture fixture;
  OrvessaApp root;
  QTRY_VERIFY(root.ready());
  // Both choices are started before either finishes; whatever the completion order, the later call
  // decides the language.
  auto first = root.setLang(QStringLiteral("he"));
  auto second = root.setLang(QStringLiteral("ar"));
  QTRY_COMPARE(root.lang(), QStringLiteral("ar"));
  // Both choices have run to their end, so the first can change nothing any more.
  tavrel::testing::await(std::move(first), "the first language choice");
  tavrel::testing::await(std::move(second), "the second language choice");
  QCOMPARE(root.lang(), QStringLiteral("ar"));
  // Only the language is written, since the welcome was never completed.
  QCOMPARE(fixture.readFile(), QByteArray(R"({"tavrel.lang":"ar"})"));
  QCOMPARE(welcome(root)->i18n().lang, QStringLiteral("ar"));
}

void TestRoot::refreshMakesANewGateWithoutReadingAgain() {
  RootFixture fixture;
  fixture.writeFile(R"({"tavrel.welcome_seen":true})");
  OrvessaApp root;
  QTRY_VERIFY(root.ready());
  QPointer<Gate> before = root.gate();
  fixture.writeFile(R"({"tavrel.welcome_seen":true,"tavrel.lang":"he"})");
  // refreshAll raises the refresh generation and replaces the gate at once, and the new gate's key
  // matches that generation. The language stays "en", which shows the rewritten file was not read
  // again.
  auto refresh = root.refreshAll();
  QCOMPARE(root.refreshGen(), 1);
  QVERIFY(root.gate() != before.data());
  QCOMPARE(root.gate()->key(), 1);
  QCOMPARE(root.lang(), QStringLiteral("en"));
  // A language change hands the same gate its new values.
  QPointer<Gate> same = root.gate();
  auto change = root.setLang(QStringLiteral("ar"));
  QTRY_COMPARE(root.lang(), QStringLiteral("ar"));
  QCOMPARE(root.gate(), same.data());
}

void TestRoot::textIsInTheFaceOfItsScript_data() {
  QTest::addColumn<QLocale>("device");
  QTest::addColumn<QString>("face");
  QTest::addRow("english") << QLocale(QLocale::English, QLocale::UnitedKingdom) << QStringLiteral("Noto Sans");
  QTest::addRow("arabic") << QLocale(QLocale::Arabic, QLocale::Egypt) << QStringLiteral("Noto Sans Arabic");
  QTest::addRow("hebrew") << QLocale(QLocale::Hebrew) << QStringLiteral("Noto Sans Hebrew");
}

// The faces the glyphs are really drawn in, read from the laid-out text of the welcome screen:
// the script's own Noto face for its letters, Noto Sans for Latin, spaces and punctuation, and
// nothing that the system's font configuration prefers for the language.
void TestRoot::textIsInTheFaceOfItsScript() {
  QFETCH(QLocale, device);
  QFETCH(QString, face);
  RootFixture fixture(device);
  OrvessaApp root;
  QTRY_VERIFY(welcome(root) != nullptr);
  // Lays the text out on one very wide line and collects the family of every glyph run, which
  // shows the faces actually used after font fallback rather than the font that was requested.
  const auto families = [](const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) line.setLineWidth(10000);
    layout.endLayout();
    QSet<QString> found;
    for (const QGlyphRun& run : layout.glyphRuns()) found.insert(run.rawFont().familyName());
    return found;
  };
  // Only the script's own face and Noto Sans are allowed, and the script's face must actually
  // occur.
  const QSet<QString> allowed{QStringLiteral("Noto Sans"), face};
  for (const char* name : {"welcomeTitle", "welcomeLead", "start"}) {
    auto* widget = welcome(root)->findChild<QWidget*>(QString::fromLatin1(name));
    QVERIFY2(widget != nullptr, name);
    const QString text = widget->property("text").toString();
    const QSet<QString> found = families(text, widget->font());
    // On failure the message lists the text and every face that was found for it.
    QVERIFY2(found.contains(face) && (found - allowed).isEmpty(),
             qPrintable(QStringLiteral("%1 in %2").arg(text, QStringList(found.begin(), found.end()).join(u", "))));
  }
  // The product name is Latin in every language.
  auto* name = welcome(root)->findChild<QLabel*>(QStringLiteral("markName"));
  QCOMPARE(families(name->text(), name->font()), QSet<QString>{QStringLiteral("Noto Sans")});
  // Windows of their own (tooltips, the date picker) start from the same faces.
  QCOMPARE(QApplication::font().families().value(0), QStringLiteral("Noto Sans"));
}

QTEST_MAIN(TestRoot)
#include "tst_root.moc"
