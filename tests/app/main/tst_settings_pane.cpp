// The Settings page on real widgets: the language and appearance chips, the administrator
// button only for the administrator's account (localcloud started with that address), back to
// Home on a narrow view, and a sign-out that reaches the signed-out state and keeps the stored
// language and appearance.

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "app/admin.h"
#include "app/i18n.h"
#include "app/layout.h"
#include "app/main/palette.h"
#include "app/main/settings_pane.h"
#include "orvessa_settings.h"
#include "support/cloud_session.h"
#include "support/localcloud_fixture.h"
#include "tavrel/services/cloud/cloud_auth.h"
#include "tavrel/services/prefs/preferences_store.h"
#include "tavrel/ui/controls/buttons.h"
#include "tavrel/ui/controls/choice_chip.h"
#include "tavrel/ui/controls/page_list.h"
#include "tavrel/ui/theme/theme.h"

using namespace orvessa;
using namespace Qt::StringLiterals;
using tavrel::CloudAuth;
using tavrel::ThemeMode;
using tavrel::testing::await;

namespace {

// The page in a themed window, with the frame's and the root's callbacks recorded.
struct Page {
  // The I18n made from `lang` sets the direction and the texts, while `chosenLang` is only what
  // the pane marks as chosen. The last flag is the narrow view: at the default 1280 the view is
  // wide, so no back-home button is asked for.
  Page(const QString& lang, const QString& chosenLang, ThemeMode mode, bool isAdmin, QSize size = QSize(1280, 720)) {
    const I18n i18n(lang);
    // The direction is set on the window before the pane exists, so the pane and its chips lay out
    // right to left for Arabic and Hebrew; languageChips measures the leading edge from that.
    window.setLayoutDirection(i18n.isRtl() ? Qt::RightToLeft : Qt::LeftToRight);
    auto* controller = new tavrel::ThemeController(&window);
    // Both themes come from the same brand seed and differ only in dark and background; `mode`
    // picks which one the controller applies.
    controller->setThemes(tavrel::Theme::fromSeed(brand::kBrand, false, brand::kLightBackground),
                          tavrel::Theme::fromSeed(brand::kBrand, true, brand::kDarkBackground), mode);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.resize(size);
    // Each callback only records what reached the root (the chosen code, the chosen mode, one
    // count per back-home or admin tap), so a test can check both that a tap arrived and that the
    // other callbacks stayed silent. They capture `this`, so the lists live exactly as long as the
    // Page.
    pane = new SettingsPane(SettingsPane::Config{i18n, chosenLang, mode, [this](const QString& code) { langs << code; },
                                                 [this](ThemeMode m) { themes << m; }, [this] { ++backHome; },
                                                 !AppLayout::isWide(size.width()), isAdmin, [this] { ++admin; }});
    // The pane sits inside the wrapper AppLayout::page builds, so `gap` and the chip positions are
    // mapped to the pane itself and not to the window.
    layout->addWidget(AppLayout::page(pane, &window));
    window.show();
    // Waiting for exposure gives the widgets their final geometry before any position is read or
    // any click is sent.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
  }
  // A real left-button click at the button's centre goes through the widget's mouse handling, as a
  // user's tap would; a null button is recorded as a failure instead of crashing.
  void tap(QAbstractButton* button) {
    QVERIFY(button != nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // The vertical distance from the bottom of `above` to the top of `below`.
  int gap(QWidget* above, QWidget* below) const {
    // Both widgets are mapped to pane coordinates, so any wrappers between them do not matter.
    // Example: `above` at y 100 and 40 high, `below` at y 164: 164 - (100 + 40) = 24.
    return below->mapTo(pane, QPoint()).y() - (above->mapTo(pane, QPoint()).y() + above->height());
  }

  // Owns the theme controller, the layout and, through the wrapper, the pane, so all of them go
  // when the Page goes out of scope.
  QWidget window;
  SettingsPane* pane;
  // Codes in the order the language callback received them, duplicates included.
  QStringList langs;
  QList<ThemeMode> themes;
  int backHome = 0;
  int admin = 0;
};

}  // namespace

class TestSettingsPane : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void cleanup();
  void languageChips_data();
  void languageChips();
  void appearanceChips();
  void administratorButtonOnlyForTheAdministrator();
  void backHomeOnlyOnANarrowView();
  void signOutKeepsLanguageAndTheme();

 private:
  // Started once for the whole test case with the administrator's address, so isAdminUser can be
  // checked against a real account.
  std::unique_ptr<orvessa::test::LocalcloudFixture> _localcloud;
  std::unique_ptr<orvessa::test::CloudSession> _session;
  // Used as XDG_CONFIG_HOME, so stored preferences go into a directory removed together with the
  // test object.
  QTemporaryDir _config;
};

// The order matters: the emulator starts first, clients are pointed at it, the session starts and
// any leftover user is signed out. Only after the environment and application names are set is the
// preferences store reset, so the instance opened later is created under them.
void TestSettingsPane::initTestCase() {
  _localcloud = std::make_unique<orvessa::test::LocalcloudFixture>(orvessa::test::LocalcloudFixture::Options{
      u"demo-orvessa-settings"_s, QString::fromUtf8(orvessa::settings::kAdminEmail)});
  QVERIFY2(_localcloud->start(), qPrintable(_localcloud->errorString()));
  // Both hosts are the emulator itself here; no proxy stands in between.
  orvessa::test::pointAt(_localcloud->host(), _localcloud->host());
  _session = std::make_unique<orvessa::test::CloudSession>();
  _session->start(_localcloud->projectId(), _localcloud->apiKey());
  await(CloudAuth::instance().signOut());
  qputenv("XDG_CONFIG_HOME", _config.path().toUtf8());
  QCoreApplication::setOrganizationName(u"Orvessa Test"_s);
  QCoreApplication::setApplicationName(u"Orvessa"_s);
  tavrel::PreferencesStore::resetForTesting();
}

void TestSettingsPane::cleanup() {
  // Skipped when initTestCase failed before the session existed, so no sign-out is awaited on an
  // auth that was never started.
  if (_session) await(CloudAuth::instance().signOut());
}

void TestSettingsPane::languageChips_data() {
  QTest::addColumn<QString>("lang");
  QTest::addColumn<QString>("chosen");
  QTest::addColumn<QString>("selected");
  QTest::addRow("english") << u"en"_s << u"en"_s << u"en"_s;
  QTest::addRow("arabic") << u"ar"_s << u"ar"_s << u"ar"_s;
  QTest::addRow("hebrew") << u"he"_s << u"he"_s << u"he"_s;
  // "fr" is none of the three chips, and the empty expected code matches no chip, so no chip may
  // show as selected.
  QTest::addRow("a stored code that is none of them") << u"fr"_s << u"fr"_s << u""_s;
}

void TestSettingsPane::languageChips() {
  QFETCH(QString, lang);
  QFETCH(QString, chosen);
  QFETCH(QString, selected);
  Page page(lang, chosen, ThemeMode::light, false);
  const QStringList codes{u"en"_s, u"ar"_s, u"he"_s};
  // Starts below zero so that a first chip at offset 0 still passes the strictly increasing check.
  int previousLeading = -1;
  for (const QString& code : codes) {
    tavrel::ChoiceChip* chip = page.pane->chip(code);
    QVERIFY(chip != nullptr);
    // The same labels in every language.
    QCOMPARE(chip->text(), code.toUpper());
    QCOMPARE(chip->isSelected(), code == selected);
    // In reading order: EN first at the leading edge.
    const int x = chip->mapTo(page.pane, QPoint()).x();
    // In right-to-left layouts the leading edge is the right one. Example: pane 1000 wide, chip at
    // x 900 and 60 wide: leading = 1000 - 900 - 60 = 40. Each next chip must lie farther from that
    // edge.
    const int leading = I18n(lang).isRtl() ? page.pane->width() - x - chip->width() : x;
    QVERIFY(leading > previousLeading);
    previousLeading = leading;
  }
  // Every tap reaches the root, also on the chip already chosen.
  for (const QString& code : codes) page.tap(page.pane->chip(code));
  // The callback list equals the tap order exactly, so no tap is dropped or doubled, the one on
  // the chosen chip included.
  QCOMPARE(page.langs, codes);
  // A language tap must not also report a theme.
  QVERIFY(page.themes.isEmpty());
  QCOMPARE(page.pane->findChild<QLabel*>(u"settingsTitle"_s)->text(), I18n(lang).t(u"settings"_s));
  QCOMPARE(page.pane->findChild<QLabel*>(u"settingsTitle"_s)->font().pixelSize(), 28);
  QCOMPARE(page.pane->findChild<QLabel*>(u"aboutBody"_s)->text(), I18n(lang).t(u"aboutBody"_s));
}

void TestSettingsPane::appearanceChips() {
  Page page(u"he"_s, u"he"_s, ThemeMode::dark, false);
  QCOMPARE(page.pane->chip(u"light"_s)->text(), I18n(u"he"_s).t(u"light"_s));
  QCOMPARE(page.pane->chip(u"dark"_s)->text(), I18n(u"he"_s).t(u"dark"_s));
  QVERIFY(page.pane->chip(u"dark"_s)->isSelected());
  QVERIFY(!page.pane->chip(u"light"_s)->isSelected());
  // Dark is already chosen, yet its tap is still reported, before the tap on light.
  page.tap(page.pane->chip(u"dark"_s));
  page.tap(page.pane->chip(u"light"_s));
  QCOMPARE(page.themes, (QList<ThemeMode>{ThemeMode::dark, ThemeMode::light}));
  QVERIFY(page.langs.isEmpty());
}

void TestSettingsPane::administratorButtonOnlyForTheAdministrator() {
  // A customer's account.
  orvessa::test::signUpNew("customer");
  const bool customerIsAdmin = isAdminUser(*CloudAuth::instance().currentUser());
  QVERIFY(!customerIsAdmin);
  {
    // The block scope destroys this page before the customer signs out and the administrator's
    // page is built.
    Page page(u"en"_s, u"en"_s, ThemeMode::light, customerIsAdmin);
    QVERIFY(page.pane->adminButton() == nullptr);
    // From the about text 24 down to the sign-out button (wide: no back-home button).
    QCOMPARE(page.gap(page.pane->findChild<QLabel*>(u"aboutBody"_s), page.pane->signOutButton()), 24);
  }
  await(CloudAuth::instance().signOut());

  // The administrator's account, its address typed in another case.
  const QString address = QString::fromUtf8(orvessa::settings::kAdminEmail);
  // The fixed administrator address is given in upper case; the isAdminUser check below expects it
  // to be recognised anyway.
  orvessa::test::signUp(address.toUpper());
  const bool adminIsAdmin = isAdminUser(*CloudAuth::instance().currentUser());
  QVERIFY(adminIsAdmin);
  Page page(u"ar"_s, u"ar"_s, ThemeMode::light, adminIsAdmin);
  QAbstractButton* admin = page.pane->adminButton();
  QVERIFY(admin != nullptr);
  QCOMPARE(admin->text(), I18n(u"ar"_s).t(u"admin"_s));
  auto* look = qobject_cast<tavrel::MaterialButton*>(admin);
  // Both the fill and the label colour of the administrator button are compared exactly with the
  // resolved look.
  QCOMPARE(look->resolvedLook().fill, std::optional(QColor::fromRgba(0xFF12352F)));
  QCOMPARE(look->resolvedLook().label, std::optional(QColor(Qt::white)));
  // In the wide view the administrator button sits 24 below the about text and 24 above sign-out,
  // the same gap the customer's page has straight from about text to sign-out.
  QCOMPARE(page.gap(page.pane->findChild<QLabel*>(u"aboutBody"_s), admin), 24);
  QCOMPARE(page.gap(admin, page.pane->signOutButton()), 24);
  // Full width, as every item of the list.
  QCOMPARE(admin->width(), page.pane->list()->columnWidget()->width());
  // One tap reaches the root once.
  page.tap(admin);
  QCOMPARE(page.admin, 1);
}

void TestSettingsPane::backHomeOnlyOnANarrowView() {
  // At 420 wide the view is narrow, so the pane is told to show the back-home button.
  Page narrow(u"en"_s, u"en"_s, ThemeMode::light, false, QSize(420, 800));
  QAbstractButton* back = narrow.pane->backHomeButton();
  QVERIFY(back != nullptr);
  QCOMPARE(back->text(), u"Back to Home"_s);
  QCOMPARE(narrow.gap(narrow.pane->findChild<QLabel*>(u"aboutBody"_s), back), 24);
  // The back-home and sign-out buttons are set 8 apart, tighter than the 24 that follows the about
  // text.
  QCOMPARE(narrow.gap(back, narrow.pane->signOutButton()), 8);
  QCOMPARE(narrow.pane->signOutButton()->width(), narrow.pane->list()->columnWidget()->width());
  narrow.tap(back);
  QCOMPARE(narrow.backHome, 1);
  // The frame hands the wide configuration when the view widens: the button goes.
  SettingsPane::Config wide = narrow.pane->config();
  wide.showBackHome = false;
  narrow.pane->configure(wide);
  QVERIFY(narrow.pane->backHomeButton() == nullptr);
}

void TestSettingsPane::signOutKeepsLanguageAndTheme() {
  tavrel::PreferencesStore* store = await(tavrel::PreferencesStore::instance());
  await(store->setString(u"lang"_s, u"he"_s));
  await(store->setString(u"theme"_s, u"dark"_s));
  // This flag is never shown on the page; it checks that sign-out leaves even unrelated stored
  // values alone.
  await(store->setBool(u"welcome_seen"_s, true));
  orvessa::test::signUpNew("leaving");
  // The follower watches the auth state, so the sign-out can be seen arriving and not only the
  // current user read afterwards.
  auto follower = CloudAuth::instance().authStateChanges();
  QTRY_VERIFY(follower->hasState());
  QVERIFY(follower->user().has_value());

  Page page(u"he"_s, u"he"_s, ThemeMode::dark, false);
  // The Config carries no sign-out callback, so this tap signs out from the pane itself. The
  // emulator round trip gets up to 10000 ms.
  page.tap(page.pane->signOutButton());
  QTRY_VERIFY_WITH_TIMEOUT(!follower->user().has_value(), 10000);
  QVERIFY(!CloudAuth::instance().currentUser().has_value());
  // Nothing else: no language or appearance is chosen, and what is stored stays.
  QVERIFY(page.langs.isEmpty());
  QVERIFY(page.themes.isEmpty());
  // Dropping and reopening the store makes the values below come from what was persisted, not from
  // the previous instance.
  tavrel::PreferencesStore::resetForTesting();
  store = await(tavrel::PreferencesStore::instance());
  QCOMPARE(store->getString(u"lang"_s), std::optional(u"he"_s));
  QCOMPARE(store->getString(u"theme"_s), std::optional(u"dark"_s));
  QCOMPARE(store->getBool(u"welcome_seen"_s), std::optional(true));
}

QTEST_MAIN(TestSettingsPane)
#include "tst_settings_pane.moc"
