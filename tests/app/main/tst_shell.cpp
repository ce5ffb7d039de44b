// The main frame: its page table, the wide and narrow layouts, the update and lifecycle
// reactions, its profile load and the chat link, against localcloud.

#include <QAbstractButton>
#include <QApplication>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QLabel>
#include <QTcpServer>
#include <QTest>
#include <QVBoxLayout>

#include "app/app_update.h"
#include "app/layout.h"
#include "app/main/admin_dashboard.h"
#include "app/main/home_tab.h"
#include "app/main/products_tab.h"
#include "app/main/profile_tab.h"
#include "app/main/settings_pane.h"
#include "app/main/shell.h"
#include "support/cloud_session.h"
#include "support/counting_proxy.h"
#include "orvessa_settings.h"
#include "support/localcloud_fixture.h"
#include "support/profiles.h"
#include "tavrel/services/cloud/cloud_auth.h"
#include "tavrel/services/cloud/cloud_database.h"
#include "tavrel/ui/controls/app_bar.h"
#include "tavrel/ui/navigator/navigator.h"

using namespace orvessa;
using tavrel::CloudAuth;
using orvessa::test::completeProfile;
using tavrel::testing::await;

namespace {

// A window of a given width holding the frame, as the app's view holds it.
struct Frame {
  // Owns the layout and the shell, so deleting a Frame deletes the shell too.
  QWidget window;
  Shell* shell = nullptr;

  // Only the width decides wide or narrow; the height stays 700. The two empty config slots are
  // left default, and `onRefresh` is the retry hook that failedLoadSaysSoOnTheProfilePage counts.
  Frame(const tavrel::CloudUser& user, const QString& lang, int width, std::function<void()> onRefresh = {}) {
    window.resize(width, 700);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    shell = new Shell(ShellConfig{user, I18n(lang), tavrel::ThemeMode::light, {}, {}, std::move(onRefresh)});
    layout->addWidget(shell);
    window.setLayoutDirection(I18n(lang).isRtl() ? Qt::RightToLeft : Qt::LeftToRight);
    window.show();
  }
  template <typename T>
  T* find(const char* name) const {
    // Searches every descendant of the window by object name and returns null when none matches.
    return window.findChild<T*>(QString::fromLatin1(name));
  }
  // Real buttons are clicked directly. Anything else is treated as a side-navigation box and gets
  // a mouse click at its centre, and a name that matches nothing fails with that name as its
  // message.
  void click(const char* name) const {
    if (auto* button = find<QAbstractButton>(name)) {
      button->click();
      return;
    }
    // Side-navigation entries are tappable boxes.
    QWidget* box = find<QWidget>(name);
    QVERIFY2(box, name);
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
  }
};

// A manifest host that counts the update checks reaching it.
class ManifestHost {
 public:
  // Every request to /version.json is counted and answered with the currently announced body.
  ManifestHost() {
    _server.route(QStringLiteral("/version.json"), [this] {
      ++checks;
      return QHttpServerResponse(QByteArrayLiteral("application/json"), _version);
    });
    auto* tcp = new QTcpServer(&_server);
    // Port 0 lets the system pick a free port; AppUpdate is then pointed at it, so every update
    // check in the test case, including the ones a Frame starts itself, lands here.
    tcp->listen(QHostAddress::LocalHost, 0);
    _server.bind(tcp);
    AppUpdate::setBaseUrl(QStringLiteral("http://127.0.0.1:%1/").arg(tcp->serverPort()));
  }
  // The body is built by plain concatenation, e.g. "1.0.25" gives {"version":"1.0.25"}, so only
  // simple version strings without quotes fit.
  void announce(const char* version) { _version = QByteArray(R"({"version":")") + version + "\"}"; }
  // Requests received so far; init sets it back to 0 before each test.
  int checks = 0;

 private:
  QHttpServer _server;
  QByteArray _version = R"({"version":"1.0.24"})";
};

}  // namespace

class TestShell : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void init();
  void cleanup();
  void opensOnProductsAndLoadsTheProfile();
  void pagesFollowTheNavigation();
  void wideFromNineHundred_data();
  void wideFromNineHundred();
  void wideningOnSettingsBringsTheSideNavigation();
  void rightToLeftPutsTheSideNavigationAtTheRight();
  void categoryToggleOpensOneAtATime();
  void savedProfileIsKept();
  void updateFoundOnProfileSwitchesHomeOnce();
  void resumeStartsACheckEachTime();
  void signOutDuringTheLoadDiscardsIt();
  void failedLoadSaysSoOnTheProfilePage();
  void chatLinkEncodesTheWholeMessage_data();
  void chatLinkEncodesTheWholeMessage();
  void administratorConsoleIsPushed();

 private:
  // Creating the account also signs it in, so the current user is the new one; its complete
  // profile named "Dana Levi" is saved before any frame loads it.
  tavrel::CloudUser signInNew(const char* stem) {
    await(CloudAuth::instance().createUserWithEmailAndPassword(orvessa::test::uniqueEmail(stem),
                                                               orvessa::test::testPassword()));
    const tavrel::CloudUser user = *CloudAuth::instance().currentUser();
    await(ProfileStore().save(user, completeProfile(QStringLiteral("Dana Levi"))));
    return user;
  }

  std::unique_ptr<orvessa::test::LocalcloudFixture> _localcloud;
  // In front of the database, to keep a profile load's answer back.
  std::unique_ptr<orvessa::test::CountingProxy> _proxy;
  std::unique_ptr<orvessa::test::CloudSession> _session;
  std::unique_ptr<ManifestHost> _manifest;
};

void TestShell::initTestCase() {
  _localcloud = std::make_unique<orvessa::test::LocalcloudFixture>(
      orvessa::test::LocalcloudFixture::Options{QStringLiteral("demo-orvessa-shell"), {}});
  QVERIFY2(_localcloud->start(), qPrintable(_localcloud->errorString()));
  // The proxy forwards to the emulator's port, and pointAt sends clients through it, so a test can
  // hold a single request back.
  _proxy = std::make_unique<orvessa::test::CountingProxy>(_localcloud->port());
  QVERIFY(_proxy->start());
  orvessa::test::pointAt(_localcloud->host(), _proxy->host());
  _session = std::make_unique<orvessa::test::CloudSession>();
  _session->start(_localcloud->projectId(), _localcloud->apiKey());
  // Made last, since its constructor points AppUpdate at the local host.
  _manifest = std::make_unique<ManifestHost>();
}

// Each test starts with no update known: announcing the current version and checking clears
// whatever an earlier test left, which would otherwise move a new frame to Home. The counter is
// zeroed afterwards, so only the test's own checks count.
void TestShell::init() {
  _manifest->announce("1.0.24");
  await(AppUpdate::check());
  QVERIFY(!AppUpdate::available().value());
  _manifest->checks = 0;
}

void TestShell::cleanup() {
  // Anything still held is let through before the sign-out, so a held request does not hang into
  // the next test.
  _proxy->release();
  await(CloudAuth::instance().signOut());
}

void TestShell::opensOnProductsAndLoadsTheProfile() {
  const tavrel::CloudUser user = signInNew("opens");
  Frame frame(user, QStringLiteral("en"), 1280);
  QCOMPARE(frame.shell->index(), int(Shell::productsPage));
  QVERIFY(qobject_cast<ProductsTab*>(frame.shell->page()));
  // The load is already running right after construction and finishes later, hence the waiting
  // check that follows.
  QVERIFY(frame.shell->loadingProfile());
  QTRY_VERIFY(!frame.shell->loadingProfile());
  QCOMPARE(frame.shell->profile()->name(), QStringLiteral("Dana Levi"));
  frame.click("nav-profile");
  auto* profile = qobject_cast<ProfileTab*>(frame.shell->page());
  QVERIFY(profile);
  // The pointers match, so the profile tab shares the shell's own profile object, not a copy.
  QCOMPARE(profile->config().profile.get(), frame.shell->profile().get());
  QVERIFY(!profile->config().loading);
}

void TestShell::pagesFollowTheNavigation() {
  const tavrel::CloudUser user = signInNew("pages");
  // 420 is under the 900 threshold, so the bottom tab bar is shown instead of the side navigation.
  Frame frame(user, QStringLiteral("en"), 420);
  QVERIFY(!frame.shell->wideLayout());
  QVERIFY(frame.find<QWidget>("tabBar")->isVisible());
  QVERIFY(!frame.find<QWidget>("sideNav")->isVisible());
  // Assistive tools read the tab shown as checked and press another one as a tap.
  QAccessibleInterface* products = QAccessible::queryAccessibleInterface(frame.find<QWidget>("tab-products"));
  QAccessibleInterface* profileTab = QAccessible::queryAccessibleInterface(frame.find<QWidget>("tab-profile"));
  QCOMPARE(profileTab->role(), QAccessible::PageTab);
  QVERIFY(products->state().checked);
  QVERIFY(!profileTab->state().checked);
  for (const QString& action : profileTab->actionInterface()->actionNames()) {
    // Home is reopened before each accessible action, so every action has to make a real switch to
    // the profile tab.
    frame.click("tab-home");
    profileTab->actionInterface()->doAction(action);
    QTRY_COMPARE(frame.shell->index(), int(Shell::profilePage));
  }
  QVERIFY(profileTab->state().checked);
  QVERIFY(!products->state().checked);
  // Settings from the app bar: back arrow, no tab bar; the arrow always leads Home.
  frame.click("appBarSettings");
  QCOMPARE(frame.shell->index(), int(Shell::settingsPage));
  QVERIFY(qobject_cast<SettingsPane*>(frame.shell->page()));
  QVERIFY(!frame.find<QWidget>("tabBar")->isVisible());
  QVERIFY(frame.find<QWidget>("appBarBack"));
  QVERIFY(frame.find<QWidget>("appBarBack")->isVisible());
  QVERIFY(qobject_cast<SettingsPane*>(frame.shell->page())->config().showBackHome);
  frame.click("appBarBack");
  QCOMPARE(frame.shell->index(), int(Shell::homePage));
  QVERIFY(frame.find<QWidget>("tabBar")->isVisible());
  // The Settings page's own back-home button leads Home too.
  frame.click("tab-profile");
  frame.click("appBarSettings");
  // Settings was reached from the profile tab, yet the pane's back-home callback leads Home and
  // not back to the previous page.
  qobject_cast<SettingsPane*>(frame.shell->page())->config().onBackHome();
  QCOMPARE(frame.shell->index(), int(Shell::homePage));
}

void TestShell::wideFromNineHundred_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<bool>("wide");
  QTest::addRow("899") << 899 << false;
  // The threshold is inclusive: 899 is narrow and 900 is already wide.
  QTest::addRow("900") << 900 << true;
}

void TestShell::wideFromNineHundred() {
  QFETCH(int, width);
  QFETCH(bool, wide);
  const tavrel::CloudUser user = signInNew("width");
  Frame frame(user, QStringLiteral("en"), width);
  QCOMPARE(frame.shell->wideLayout(), wide);
  QCOMPARE(frame.find<QWidget>("sideNav")->isVisible(), wide);
  QCOMPARE(frame.find<QWidget>("tabBar")->isVisible(), !wide);
  if (wide) QCOMPARE(frame.find<QWidget>("sideNav")->width(), 232);
}

void TestShell::wideningOnSettingsBringsTheSideNavigation() {
  const tavrel::CloudUser user = signInNew("widen");
  Frame frame(user, QStringLiteral("en"), 600);
  frame.click("appBarSettings");
  QWidget* settingsPage = frame.shell->page();
  // The layout switches on the resize event, so the checks below wait for it instead of reading it
  // at once.
  frame.window.resize(1000, 700);
  QTRY_VERIFY(frame.shell->wideLayout());
  QVERIFY(frame.find<QWidget>("sideNav")->isVisible());
  QVERIFY(!frame.find<QWidget>("tabBar")->isVisible());
  QVERIFY(!frame.shell->findChild<tavrel::AppBar*>()->isVisible());
  auto* entry = frame.find<HoverFill>("nav-settings");
  QVERIFY(entry->selected());
  QVERIFY(!frame.find<HoverFill>("nav-home")->selected());
  // The same page, told that the back-home button goes.
  QCOMPARE(frame.shell->page(), settingsPage);
  QVERIFY(!qobject_cast<SettingsPane*>(settingsPage)->config().showBackHome);
  // Narrowing again keeps the Settings page and gives the back-home button back.
  frame.window.resize(600, 700);
  QTRY_VERIFY(!frame.shell->wideLayout());
  QCOMPARE(frame.shell->index(), int(Shell::settingsPage));
  QVERIFY(qobject_cast<SettingsPane*>(frame.shell->page())->config().showBackHome);
}

void TestShell::rightToLeftPutsTheSideNavigationAtTheRight() {
  const tavrel::CloudUser user = signInNew("rtl");
  Frame frame(user, QStringLiteral("ar"), 1280);
  QWidget* nav = frame.find<QWidget>("sideNav");
  // The side navigation's right edge meets the window's 1280-wide right edge.
  QTRY_COMPARE(nav->mapTo(&frame.window, QPoint(0, 0)).x() + nav->width(), 1280);
  // A second frame for the same user, narrow and in Hebrew, checks that the tab order is mirrored
  // too.
  Frame narrow(user, QStringLiteral("he"), 420);
  QWidget* home = narrow.find<QWidget>("tab-home");
  QWidget* profile = narrow.find<QWidget>("tab-profile");
  QVERIFY(home->mapTo(&narrow.window, QPoint()).x() > profile->mapTo(&narrow.window, QPoint()).x());
  // The leading settings button at the right, the refresh action at the left.
  QVERIFY(narrow.find<QWidget>("appBarSettings")->mapTo(&narrow.window, QPoint()).x() >
          narrow.find<QWidget>("appBarRefresh")->mapTo(&narrow.window, QPoint()).x());
}

void TestShell::categoryToggleOpensOneAtATime() {
  const tavrel::CloudUser user = signInNew("toggle");
  Frame frame(user, QStringLiteral("en"), 1280);
  auto* products = qobject_cast<ProductsTab*>(frame.shell->page());
  // Opening a second category replaces the first one, and toggling the open one closes it, so at
  // most one is open at a time.
  products->config().onToggle(QStringLiteral("tax"));
  QCOMPARE(frame.shell->openCategory(), std::optional<QString>(QStringLiteral("tax")));
  QCOMPARE(products->config().openCategory, std::optional<QString>(QStringLiteral("tax")));
  products->config().onToggle(QStringLiteral("reports"));
  QCOMPARE(frame.shell->openCategory(), std::optional<QString>(QStringLiteral("reports")));
  products->config().onToggle(QStringLiteral("reports"));
  QCOMPARE(frame.shell->openCategory(), std::nullopt);
  // The open category survives another page and a change of width.
  products->config().onToggle(QStringLiteral("tax"));
  frame.click("nav-home");
  frame.window.resize(600, 700);
  QTRY_VERIFY(!frame.shell->wideLayout());
  frame.click("tab-products");
  QCOMPARE(qobject_cast<ProductsTab*>(frame.shell->page())->config().openCategory,
           std::optional<QString>(QStringLiteral("tax")));
}

void TestShell::savedProfileIsKept() {
  const tavrel::CloudUser user = signInNew("saved");
  Frame frame(user, QStringLiteral("en"), 1280);
  QTRY_VERIFY(!frame.shell->loadingProfile());
  frame.click("nav-profile");
  auto saved = std::make_shared<const UserProfile>(completeProfile(QStringLiteral("Dana Cohen")));
  // The tab's save callback replaces the shell's profile, so a profile tab shown later gets this
  // very pointer, as the comparison of shared pointers checks.
  qobject_cast<ProfileTab*>(frame.shell->page())->config().onSaved(saved);
  frame.click("nav-home");
  frame.click("nav-profile");
  QCOMPARE(qobject_cast<ProfileTab*>(frame.shell->page())->config().profile, saved);
}

void TestShell::updateFoundOnProfileSwitchesHomeOnce() {
  const tavrel::CloudUser user = signInNew("update");
  Frame frame(user, QStringLiteral("en"), 1280);
  frame.click("nav-profile");
  // A newer version is announced while the profile page is open; the check moves the shell to Home
  // with the update flagged.
  _manifest->announce("1.0.25");
  await(AppUpdate::check());
  QCOMPARE(frame.shell->index(), int(Shell::homePage));
  QVERIFY(qobject_cast<HomeTab*>(frame.shell->page())->config().updateAvailable);
  frame.click("nav-profile");
  // The same version found again moves nothing.
  await(AppUpdate::check());
  QCOMPARE(frame.shell->index(), int(Shell::profilePage));
  // A frame made while an update is known opens on Products.
  Frame later(user, QStringLiteral("en"), 1280);
  QCOMPARE(later.shell->index(), int(Shell::productsPage));
  _manifest->announce("1.0.24");
  // The current version is announced again, so the update found here does not stay known.
  await(AppUpdate::check());
}

void TestShell::resumeStartsACheckEachTime() {
  const tavrel::CloudUser user = signInNew("resume");
  Frame frame(user, QStringLiteral("en"), 1280);
  // The frame's own check at set-up.
  QTRY_COMPARE(_manifest->checks, 1);
  tavrel::AppContext* context = tavrel::AppContext::current();
  // Going inactive starts no check; each resume starts one, even two in a row, so the count goes
  // 1, 2, 3. The checks are HTTP requests, hence the waiting comparisons.
  Q_EMIT context->lifecycleChanged(tavrel::AppLifecycle::inactive);
  Q_EMIT context->lifecycleChanged(tavrel::AppLifecycle::resumed);
  QTRY_COMPARE(_manifest->checks, 2);
  Q_EMIT context->lifecycleChanged(tavrel::AppLifecycle::resumed);
  QTRY_COMPARE(_manifest->checks, 3);
}

void TestShell::signOutDuringTheLoadDiscardsIt() {
  const tavrel::CloudUser user = signInNew("signout");
  // The load's last step, the login record, is kept back until after the sign-out.
  _proxy->holdNext(":commit");
  auto frame = std::make_unique<Frame>(user, QStringLiteral("en"), 1280);
  QTRY_VERIFY(_proxy->holding());
  QVERIFY(frame->shell->loadingProfile());
  // The gate discards the frame when the sign-in state turns to none.
  QPointer<Shell> shell = frame->shell;
  await(CloudAuth::instance().signOut());
  // Deleting the frame deletes its window and the shell inside it, which the null QPointer
  // confirms.
  frame.reset();
  QVERIFY(!shell);
  // The load's answer arrives with nobody to take it: the customer stays signed out and no page
  // of the frame comes back.
  orvessa::test::FinishedRequests late(*_session, ":commit");
  _proxy->release();
  QVERIFY(late.wait());
  QVERIFY(!CloudAuth::instance().currentUser());
  // No shell or profile tab may exist anywhere in the application after the late answer; the
  // failure message names the offending class.
  for (QWidget* widget : QApplication::allWidgets()) {
    QVERIFY2(!qobject_cast<Shell*>(widget) && !qobject_cast<ProfileTab*>(widget), widget->metaObject()->className());
  }
  // The next frame loads on its own.
  const tavrel::CloudUser again = signInNew("signout-again");
  // A new user's frame must load normally, so the discarded load left nothing behind that blocks
  // the next one.
  Frame next(again, QStringLiteral("en"), 1280);
  QTRY_VERIFY(!next.shell->loadingProfile());
  QCOMPARE(next.shell->profile()->name(), QStringLiteral("Dana Levi"));
}

void TestShell::failedLoadSaysSoOnTheProfilePage() {
  const tavrel::CloudUser user = signInNew("unreadable");
  // A stored name of the wrong kind makes the profile unreadable.
  await(tavrel::CloudDatabase::set(ProfileStore::_doc(user.uid), {{QStringLiteral("name"), qint64(7)}}, true));
  int refreshes = 0;
  Frame frame(user, QStringLiteral("en"), 1280, [&refreshes] { ++refreshes; });
  QTRY_VERIFY(!frame.shell->loadingProfile());
  frame.click("nav-profile");
  // Not an endless spinner and no form to save over the stored profile: the failure and a way on.
  QVERIFY(!qobject_cast<ProfileTab*>(frame.shell->page()));
  auto* line = frame.find<QLabel>("profileLoadError");
  QVERIFY(line && line->isVisible() && !line->text().isEmpty());
  frame.click("profileLoadRetry");
  // Retry calls the frame's refresh hook exactly once.
  QCOMPARE(refreshes, 1);
  // The other pages work as usual.
  frame.click("nav-products");
  QVERIFY(qobject_cast<ProductsTab*>(frame.shell->page()));
}

void TestShell::chatLinkEncodesTheWholeMessage_data() {
  QTest::addColumn<QString>("lang");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("text");
  // Spaces become %20, the comma %2C and the colon %3A.
  QTest::addRow("english, blanks")
      << "en" << QStringLiteral("Monthly books")
      << QByteArray("Hello%20Orvessa%2C%20I%20would%20like%20to%20request%20this%20service%3A%20Monthly%20books");
  // The marks ( ) - _ . ! ~ * ' stay literal, while & # ? / + = are escaped.
  QTest::addRow("marks kept and escaped")
      << "en" << QStringLiteral("P&L (a-b_c.d!~*') #1?/+=")
      << QByteArray(
             "Hello%20Orvessa%2C%20I%20would%20like%20to%20request%20this%20service%3A%20"
             "P%26L%20(a-b_c.d!~*')%20%231%3F%2F%2B%3D");
  // For Hebrew the greeting and the name are percent-encoded byte by byte as UTF-8.
  QTest::addRow("hebrew")
      << "he" << QStringLiteral("מע״מ")
      << QByteArray(
             "%D7%A9%D7%9C%D7%95%D7%9D%20%D7%90%D7%95%D7%A8%D7%91%D7%A1%D7%94%2C%20%D7%91%D7%A8%D7%A6%D7%95%D7%A0"
             "%D7%99%20%D7%9C%D7%91%D7%A7%D7%A9%20%D7%90%D7%AA%20%D7%94%D7%A9%D7%99%D7%A8%D7%95%D7%AA%3A%20%D7%9E"
             "%D7%A2%D7%B4%D7%9E");
}

void TestShell::chatLinkEncodesTheWholeMessage() {
  QFETCH(QString, lang);
  QFETCH(QString, name);
  QFETCH(QByteArray, text);
  const QUrl link = Shell::chatLink(I18n(lang), name);
  QVERIFY(link.isValid());
  // The whole link is the base URL, "?text=" and the encoded message, compared byte for byte.
  QCOMPARE(link.toEncoded(), QByteArray(orvessa::settings::kChatBaseUrl) + "?text=" + text);
  // The fully encoded string form matches the encoded bytes, so no part of the link is left
  // decoded in either form.
  QCOMPARE(link.toString(QUrl::FullyEncoded).toUtf8(), link.toEncoded());
}

void TestShell::administratorConsoleIsPushed() {
  const tavrel::CloudUser user = signInNew("console");
  QWidget window;
  window.resize(1280, 700);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* shell = new Shell(ShellConfig{user, I18n(QStringLiteral("en")), tavrel::ThemeMode::light, {}, {}, {}});
  // The shell becomes the navigator's root; depth counts only the pages pushed above it and is 0
  // to begin with.
  auto* navigator = new tavrel::Navigator(shell, &window);
  layout->addWidget(navigator);
  window.show();
  shell->findChild<QWidget*>(QStringLiteral("nav-settings"));
  QTest::mouseClick(shell->findChild<QWidget*>(QStringLiteral("nav-settings")), Qt::LeftButton);
  // Opening the console pushes an AdminDashboard over the shell instead of switching the shell's
  // page.
  qobject_cast<SettingsPane*>(shell->page())->config().onOpenAdmin();
  QCOMPARE(navigator->depth(), 1);
  QVERIFY(qobject_cast<AdminDashboard*>(navigator->top()));
  // The frame underneath keeps its state.
  navigator->pop();
  // Popping does not finish at once, so the depth is waited for.
  QTRY_COMPARE(navigator->depth(), 0);
  // The shell underneath is still on Settings after the console is popped.
  QCOMPARE(shell->index(), int(Shell::settingsPage));
}

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
