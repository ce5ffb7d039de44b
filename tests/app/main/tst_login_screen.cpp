// The sign-in and registration screen driven like a user does, against localcloud: what the screen
// shows, what reached the identity service (counted at a proxy) and what localcloud stored.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/google_auth_desktop.h"
#include "app/main/app_dates.h"
#include "app/main/google_button.h"
#include "app/main/login_screen.h"
#include "app/main/mark.h"
#include "app/profile_store.h"
#include "form_fixture.h"
#include "support/stand_in_account.h"
#include "tavrel/ui/controls/app_bar.h"
#include "tavrel/ui/controls/circular_progress.h"
#include "tavrel/ui/controls/scroll_column.h"

using namespace orvessa;
using namespace orvessa::testing;
using namespace std::chrono_literals;
using tavrel::CloudAuth;
using tavrel::testing::await;

namespace {

// A login screen alone in a window like the runner's.
struct Shown {
  // formWindow gives a window of the given size set up for lang; the refresh callback only counts
  // its calls, and because it captures this, a Shown must not move while the screen lives.
  explicit Shown(const QString& lang = QStringLiteral("en"), QSize size = QSize(800, 900))
      : i18n(lang), window(formWindow(lang, size)) {
    screen = new LoginScreen(
        i18n, [this] { ++refreshes; }, window.get());
    window->layout()->addWidget(screen);
    window->show();
    exposed = QTest::qWaitForWindowExposed(window.get());
  }
  // The mode link toggles between sign-in and registration, so it is clicked only when the screen
  // is not already registering; a second click would switch back.
  void toRegister() {
    if (!screen->isRegister()) QTest::mouseClick(button(screen, "modeLink"), Qt::LeftButton);
  }
  // The name and city carry leading or trailing blanks, so later checks can tell what is trimmed
  // when saved from what the fields keep as typed.
  void fillDetails(const QString& email, const QString& password) {
    toRegister();
    type(screen, "name", QStringLiteral("  Noa Levi "));
    type(screen, "email", email);
    type(screen, "password", password);
    type(screen, "phone", QStringLiteral("+972 50 123 4567"));
    // The result of pickDate is kept in picked rather than checked here, and the tests that care
    // assert it after calling this.
    picked = pickDate(window.get(), screen, QDate(1990, 5, 17));
    type(screen, "country", QStringLiteral("Israel"));
    type(screen, "city", QStringLiteral(" Haifa"));
  }
  void submit() { QTest::mouseClick(button(screen, "mainButton"), Qt::LeftButton); }
  QString mainText() const { return button(screen, "mainButton")->text(); }
  // findChild returns the first GoogleButton under the screen, which these tests treat as the only
  // one.
  GoogleButton* google() const { return screen->findChild<GoogleButton*>(); }

  I18n i18n;
  std::unique_ptr<QWidget> window;
  LoginScreen* screen = nullptr;
  int refreshes = 0;
  bool exposed = false;
  bool picked = false;
};

// Stands in for opening a link and always reports failure without opening anything.
QCoro::Task<bool> refuseLink(QUrl) { co_return false; }

// The page's `state` value, read from the page the run serves at `url`.
QString pageState(const QUrl& url) {
  QNetworkAccessManager network;
  std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
  if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 10000)) return {};
  const QString html = QString::fromUtf8(reply->readAll());
  return QRegularExpression(QStringLiteral("var state = \"([0-9a-f]{64})\";")).match(html).captured(1);
}

// Reports only whether the request finished within 10 seconds, not whether it succeeded.
bool getUrl(const QUrl& url) {
  QNetworkAccessManager network;
  std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
  return QTest::qWaitFor([&] { return reply->isFinished(); }, 10000);
}

}  // namespace

class TestLoginScreen : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void init();
  void cleanup();

  void localChecksSendNothing_data();
  void localChecksSendNothing();
  void registersTrimmedEmailAndUnchangedPassword();
  void emailInUseSwitchesToSignInAndThenSignsIn();
  void wrongPasswordShowsTheServicesText();
  void modeSwitchKeepsEveryValue();
  void registrationGoesOnAfterTheScreenIsGone();
  void googleFailures_data();
  void googleFailures();
  void googleBusyUntilCancelled();
  void gaps_data();
  void gaps();
  void badInputKeepsTheLayout();

 private:
  // One cloud fixture for the whole run, started once in initTestCase; per-test state is reset in
  // init and cleanup instead of restarting it.
  std::unique_ptr<CloudForForms> _cloud;
};

void TestLoginScreen::initTestCase() {
  _cloud = std::make_unique<CloudForForms>(QStringLiteral("demo-orvessa-login"));
  QString error;
  // Fails the whole run with the fixture's own error text if it cannot start.
  QVERIFY2(_cloud->start(&error), qPrintable(error));
}

// Zeroes the proxy counters so that each test counts only the requests it caused.
void TestLoginScreen::init() { _cloud->proxy().resetCounts(); }

void TestLoginScreen::cleanup() {
  GoogleDesktopSeams::current() = GoogleDesktopSeams();
  _cloud->proxy().clearFailures();
  _cloud->signOut();
}

// Each row breaks one local rule, so the screen must show the mode's hint line and send nothing.
void TestLoginScreen::localChecksSendNothing_data() {
  QTest::addColumn<bool>("registering");
  QTest::addColumn<QString>("blank");  // the field left blank, or none
  QTest::addColumn<QString>("email");
  QTest::addColumn<QString>("password");
  QTest::addColumn<QString>("hint");
  QTest::addRow("register, 5-character password") << true << ""
                                                  << "five@example.com"
                                                  << "12345"
                                                  << "registerHint";
  QTest::addRow("register, city of blanks") << true << "city"
                                            << "city@example.com"
                                            << "secret12"
                                            << "registerHint";
  QTest::addRow("register, no birthday") << true << "birthday"
                                         << "day@example.com"
                                         << "secret12"
                                         << "registerHint";
  // An address of only spaces and a tab, which must count as empty after trimming.
  QTest::addRow("register, e-mail of blanks") << true << ""
                                              << " \t "
                                              << "secret12"
                                              << "registerHint";
  QTest::addRow("sign in, 5-character password") << false << ""
                                                 << "five@example.com"
                                                 << "12345"
                                                 << "loginHint";
  // An ideographic space (U+3000) and a space, expected to count as blank like ASCII whitespace.
  QTest::addRow("sign in, e-mail of blanks") << false << ""
                                             << "\u3000 "
                                             << "secret12"
                                             << "loginHint";
}

void TestLoginScreen::localChecksSendNothing() {
  QFETCH(bool, registering);
  QFETCH(QString, blank);
  QFETCH(QString, email);
  QFETCH(QString, password);
  QFETCH(QString, hint);
  Shown shown;
  QVERIFY(shown.exposed);
  if (registering) {
    shown.toRegister();
    type(shown.screen, "name", QStringLiteral("Noa"));
    type(shown.screen, "phone", QStringLiteral("050"));
    // The birthday row skips the picker, so the birthday is the only field missing.
    if (blank != QLatin1String("birthday")) QVERIFY(pickDate(shown.window.get(), shown.screen, QDate(1990, 5, 17)));
    type(shown.screen, "country", QStringLiteral("Israel"));
    // The city row types three spaces, blank once trimmed, so the city is the field that fails.
    type(shown.screen, "city", blank == QLatin1String("city") ? QStringLiteral("   ") : QStringLiteral("Haifa"));
  }
  type(shown.screen, "email", email);
  type(shown.screen, "password", password);
  shown.submit();
  // The error may appear only after events are processed, so the comparison is retried until it
  // holds or times out.
  QTRY_COMPARE(shownError(shown.screen), std::optional<QString>(shown.i18n.t(hint)));
  QVERIFY(!shown.screen->isBusy());
  QVERIFY(button(shown.screen, "mainButton")->isEnabled());
  // No sign-up or sign-in request counted at the proxy shows the check stayed on the screen.
  QCOMPARE(_cloud->proxy().count(kSignUp), 0);
  QCOMPARE(_cloud->proxy().count(kSignIn), 0);
  // Only checked for a non-blank address, since an all-blank one names no account to look up.
  if (registering && !email.trimmed().isEmpty()) QVERIFY(!_cloud->accountExists(email));
}

void TestLoginScreen::registersTrimmedEmailAndUnchangedPassword() {
  // In Arabic, so the stored birthday shows it keeps ASCII digits.
  Shown shown(QStringLiteral("ar"));
  QVERIFY(shown.exposed);
  const QString email = orvessa::test::uniqueEmail("register");
  // Six spaces pass the length check that rejects five characters, yet are blank after trimming;
  // signing in with them later shows the password is sent untrimmed.
  const QString sixBlanks = QStringLiteral("      ");
  // Subscribed before submitting so the user change from the sign-up is not missed; the wait lets
  // the first state arrive.
  const auto state = CloudAuth::instance().authStateChanges();
  QTRY_VERIFY(state->hasState());
  // The address is padded with spaces and a tab so the stored email can show it was trimmed.
  shown.fillDetails(QStringLiteral("  ") + email + QStringLiteral(" \t"), sixBlanks);
  QVERIFY(shown.picked);
  // The field shows the picked date in the language's format.
  QCOMPARE(birthdayField(shown.screen)->shownText(), formatAppDate(shown.i18n, QDate(1990, 5, 17)));
  shown.submit();
  // Busy at once: the Google button spins and the main button reads "Saving…".
  QVERIFY(shown.screen->isBusy());
  QVERIFY(shown.google()->spinner()->isVisible());
  QVERIFY(!shown.google()->isEnabled());
  QCOMPARE(shown.mainText(), shown.i18n.t(QStringLiteral("uploading")));
  QVERIFY(!button(shown.screen, "mainButton")->isEnabled());

  // The long timeouts leave room for real round trips through the proxy to the cloud.
  QTRY_VERIFY_WITH_TIMEOUT(state->user().has_value(), 20000);
  QCOMPARE(state->user()->email, email);
  QTRY_VERIFY_WITH_TIMEOUT(!shown.screen->isBusy(), 20000);
  QCOMPARE(shownError(shown.screen), std::optional<QString>());
  // Exactly one update request, after which the display name is the trimmed name.
  QCOMPARE(_cloud->proxy().count(kUpdate), 1);
  QCOMPARE(CloudAuth::instance().currentUser()->displayName, QStringLiteral("Noa Levi"));

  const tavrel::CloudUser user = *CloudAuth::instance().currentUser();
  // The profile document is looked up by the new user's uid.
  const auto stored = _cloud->document(user.uid);
  QVERIFY(stored);
  QCOMPARE(stored->value(QStringLiteral("name")).toString(), QStringLiteral("Noa Levi"));
  QCOMPARE(stored->value(QStringLiteral("email")).toString(), email);
  // Stored in ISO form with ASCII digits, although the screen showed the date in Arabic format.
  QCOMPARE(stored->value(QStringLiteral("birthday")).toString(), QStringLiteral("1990-05-17"));
  QCOMPARE(stored->value(QStringLiteral("phone")).toString(), QStringLiteral("+972 50 123 4567"));
  QCOMPARE(stored->value(QStringLiteral("country")).toString(), QStringLiteral("Israel"));
  QCOMPARE(stored->value(QStringLiteral("city")).toString(), QStringLiteral("Haifa"));
  // The form has no address field; an absent or empty value both read back as an empty string
  // here.
  QCOMPARE(stored->value(QStringLiteral("address")).toString(), QString());
  // The gate's load ends on the registered profile.
  const UserProfile loaded = await(ProfileStore().load(user));
  QVERIFY(loaded.hasSignupDetails());
  QCOMPARE(loaded.name(), QStringLiteral("Noa Levi"));

  // The six blanks were sent as they were typed: they sign in.
  _cloud->signOut();
  await(CloudAuth::instance().signInWithEmailAndPassword(email, sixBlanks));
  QCOMPARE(CloudAuth::instance().currentUser()->uid, user.uid);
}

void TestLoginScreen::emailInUseSwitchesToSignInAndThenSignsIn() {
  // The account is created through the fixture, then signed out and the counters reset, so only
  // the screen's own requests are counted.
  const QString email = orvessa::test::uniqueEmail("taken");
  const QString uid = _cloud->signUp(email).uid;
  _cloud->signOut();
  _cloud->proxy().resetCounts();

  Shown shown;
  QVERIFY(shown.exposed);
  shown.fillDetails(email, orvessa::test::testPassword());
  shown.submit();
  QTRY_VERIFY_WITH_TIMEOUT(!shown.screen->isBusy(), 20000);
  // value_or puts a readable marker in the failure output when no error line is shown at all.
  QCOMPARE(shownError(shown.screen).value_or(QStringLiteral("(none)")), shown.i18n.t(QStringLiteral("emailExists")));
  // A taken address flips the screen to sign-in while keeping the email and password typed for
  // registration.
  QVERIFY(!shown.screen->isRegister());
  QCOMPARE(field(shown.screen, "email")->text(), email);
  QCOMPARE(field(shown.screen, "password")->text(), orvessa::test::testPassword());
  QVERIFY(!field(shown.screen, "name")->isVisible());
  QCOMPARE(shown.mainText(), shown.i18n.t(QStringLiteral("signIn")));
  // No profile update is sent when the registration was refused.
  QCOMPARE(_cloud->proxy().count(kUpdate), 0);

  // A second submit with the same values now signs in to the existing account.
  shown.submit();
  QTRY_VERIFY_WITH_TIMEOUT(!shown.screen->isBusy(), 20000);
  QCOMPARE(_cloud->proxy().count(kSignIn), 1);
  QVERIFY(CloudAuth::instance().currentUser());
  QCOMPARE(CloudAuth::instance().currentUser()->uid, uid);
  QCOMPARE(shownError(shown.screen), std::optional<QString>());
}

void TestLoginScreen::wrongPasswordShowsTheServicesText() {
  const QString email = orvessa::test::uniqueEmail("wrong");
  _cloud->signUp(email);
  _cloud->signOut();
  Shown shown(QStringLiteral("he"));
  QVERIFY(shown.exposed);
  type(shown.screen, "email", email);
  type(shown.screen, "password", QStringLiteral("not-the-password"));
  shown.submit();
  QTRY_VERIFY_WITH_TIMEOUT(!shown.screen->isBusy(), 20000);
  QCOMPARE(shownError(shown.screen), std::optional<QString>(shown.i18n.t(QStringLiteral("authWrong"))));
  QVERIFY(!CloudAuth::instance().currentUser());
  // The next attempt clears the line first.
  shown.submit();
  QCOMPARE(shownError(shown.screen), std::optional<QString>());
  QTRY_VERIFY_WITH_TIMEOUT(!shown.screen->isBusy(), 20000);
}

void TestLoginScreen::modeSwitchKeepsEveryValue() {
  Shown shown(QStringLiteral("he"));
  QVERIFY(shown.exposed);
  shown.submit();  // nothing typed: the hint
  QTRY_VERIFY(shownError(shown.screen));
  shown.fillDetails(QStringLiteral("keep@example.com"), QStringLiteral("secret12"));
  QVERIFY(shown.picked);
  const QString shownDate = formatAppDate(shown.i18n, QDate(1990, 5, 17));
  QCOMPARE(birthdayField(shown.screen)->shownText(), shownDate);

  QTest::mouseClick(button(shown.screen, "modeLink"), Qt::LeftButton);
  QVERIFY(!shown.screen->isRegister());
  // In sign-in mode the registration-only fields are hidden, not removed; their values come back
  // below.
  for (const char* hidden : {"name", "phone", "country", "city"}) QVERIFY(!field(shown.screen, hidden)->isVisible());
  QVERIFY(!birthdayField(shown.screen)->isVisible());
  // The hint line follows the mode: after switching it shows the sign-in hint.
  QCOMPARE(shownError(shown.screen), std::optional<QString>(shown.i18n.t(QStringLiteral("loginHint"))));

  QTest::mouseClick(button(shown.screen, "modeLink"), Qt::LeftButton);
  // The fields keep untrimmed values, so the blanks around the name are still there.
  QCOMPARE(field(shown.screen, "name")->text(), QStringLiteral("  Noa Levi "));
  QCOMPARE(field(shown.screen, "email")->text(), QStringLiteral("keep@example.com"));
  QCOMPARE(field(shown.screen, "password")->text(), QStringLiteral("secret12"));
  QCOMPARE(field(shown.screen, "phone")->text(), QStringLiteral("+972 50 123 4567"));
  QCOMPARE(field(shown.screen, "city")->text(), QStringLiteral(" Haifa"));
  QCOMPARE(birthdayField(shown.screen)->shownText(), shownDate);
  QVERIFY(shownError(shown.screen));

  // A second picker cancelled keeps the first date.
  QVERIFY(pickDate(shown.window.get(), shown.screen, QDate(1985, 2, 3), false));
  QCOMPARE(shown.screen->birthday(), std::optional<QDate>(QDate(1990, 5, 17)));
  QCOMPARE(birthdayField(shown.screen)->shownText(), shownDate);
  // No sign-in or sign-up request reached the proxy during the whole test.
  QCOMPARE(_cloud->proxy().count(kSignIn) + _cloud->proxy().count(kSignUp), 0);
}

void TestLoginScreen::registrationGoesOnAfterTheScreenIsGone() {
  // Held on the heap so reset can destroy the window and the screen while the registration is
  // still running.
  auto shown = std::make_unique<Shown>();
  QVERIFY(shown->exposed);
  const QString email = orvessa::test::uniqueEmail("gone");
  const auto state = CloudAuth::instance().authStateChanges();
  QTRY_VERIFY(state->hasState());
  shown->fillDetails(email, orvessa::test::testPassword());
  shown->submit();
  // Refresh discards the screen while the registration runs.
  shown.reset();
  QTRY_VERIFY_WITH_TIMEOUT(state->user().has_value(), 20000);
  const tavrel::CloudUser user = *state->user();
  QTRY_VERIFY_WITH_TIMEOUT(_cloud->document(user.uid).has_value(), 20000);
  // Exactly one update even with the screen gone; retried because it can lag behind the document
  // write.
  QTRY_COMPARE_WITH_TIMEOUT(_cloud->proxy().count(kUpdate), 1, 20000);
  const UserProfile loaded = await(ProfileStore().load(user));
  QCOMPARE(loaded.name(), QStringLiteral("Noa Levi"));
  QCOMPARE(loaded.birthday(), QStringLiteral("1990-05-17"));
  // The stored city must read trimmed, though the field held a leading blank.
  QTRY_COMPARE_WITH_TIMEOUT(_cloud->document(user.uid)->value(QStringLiteral("city")).toString(),
                            QStringLiteral("Haifa"), 20000);
}

// Each how value selects which seams are replaced below; an empty errorKey means no error line is
// expected.
void TestLoginScreen::googleFailures_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<QString>("errorKey");  // empty: no error line
  QTest::addRow("no browser") << "no browser"
                              << "googleError";
  QTest::addRow("the browser does not start") << "start fails"
                                              << "googleError";
  // A start failure whose message contains "Cancel" is expected to be treated like the user
  // cancelling, so no error line is shown.
  QTest::addRow("a failure whose text says Cancel") << "start cancelled"
                                                    << "";
  QTest::addRow("the credential belongs to another sign-in") << "other credential"
                                                             << "emailExists";
  QTest::addRow("the stand-in browser signs in") << "signs in"
                                                 << "";
}

void TestLoginScreen::googleFailures() {
  QFETCH(QString, how);
  QFETCH(QString, errorKey);
  GoogleDesktopSeams& seams = GoogleDesktopSeams::current();
  seams.system.openLink = refuseLink;  // never the machine's own browser
  // Sixty seconds for the whole run; the test waits at most 30 seconds for the screen to stop
  // being busy.
  seams.timeLimit = 60s;
  // The test binary's own path, which is sure to exist on disk, stands as the browser to start.
  const QStringList existing{QCoreApplication::applicationFilePath()};
  if (how == QLatin1String("no browser")) {
    // A single candidate path that does not exist, so no browser can be found.
    seams.chrome = ChromeCandidates{{QStringLiteral("/nonexistent/chrome")}, QString(), QString()};
  } else if (how == QLatin1String("start fails") || how == QLatin1String("start cancelled")) {
    seams.chrome = ChromeCandidates{existing, QString(), QString()};
    const bool cancelled = how == QLatin1String("start cancelled");
    // Starting the browser throws; only the message text differs between the failure row and the
    // cancelled row.
    seams.system.startDetached = [cancelled](const QString&, const QStringList&) {
      throw tavrel::ProcessStartError(cancelled ? "Launch Cancelled by the system" : "exec failed");
    };
  } else {
    seams.chrome = ChromeCandidates{{QStringLiteral(ORVESSA_STAND_IN_BROWSER)}, QString(), QString()};
    if (how == QLatin1String("other credential")) {
      seams.signInWithCredential = [](std::optional<QString>, std::optional<QString>) -> QCoro::Task<> {
        throw tavrel::PlatformException(QStringLiteral("account-exists-with-different-credential"), QString());
        // The co_return makes the lambda a coroutine returning QCoro::Task; it is never reached
        // because the throw comes first.
        co_return;
      };
    }
  }
  Shown shown;
  QVERIFY(shown.exposed);
  QTest::mouseClick(shown.google(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!shown.screen->isBusy(), 30000);
  QCOMPARE(shownError(shown.screen),
           errorKey.isEmpty() ? std::optional<QString>() : std::optional<QString>(shown.i18n.t(errorKey)));
  // In every row, failed or not, the button must end enabled and no longer spinning.
  QVERIFY(shown.google()->isEnabled());
  QVERIFY(!shown.google()->isBusy());
  if (how == QLatin1String("signs in")) {
    QTRY_VERIFY_WITH_TIMEOUT(CloudAuth::instance().currentUser().has_value(), 20000);
    QCOMPARE(CloudAuth::instance().currentUser()->email, QString::fromUtf8(standin::kEmail));
  }
}

void TestLoginScreen::googleBusyUntilCancelled() {
  // A browser that is "started" but never answers: the run waits, the screen stays busy.
  std::optional<QUrl> page;
  GoogleDesktopSeams& seams = GoogleDesktopSeams::current();
  seams.chrome = ChromeCandidates{{QCoreApplication::applicationFilePath()}, QString(), QString()};
  // Records the URL passed as the second argument and starts nothing, so the run waits for an
  // answer that never comes.
  seams.system.startDetached = [&page](const QString&, const QStringList& arguments) {
    // QStringList::value returns an empty string when fewer than two arguments are passed.
    page = QUrl(arguments.value(1));
  };
  seams.system.openLink = refuseLink;
  Shown shown;
  QVERIFY(shown.exposed);
  // An error line from before goes at the start.
  shown.submit();
  QTRY_VERIFY(shownError(shown.screen));
  QTest::mouseClick(shown.google(), Qt::LeftButton);
  // Checked straight after the click, so the old error line must be cleared before the run starts.
  QCOMPARE(shownError(shown.screen), std::optional<QString>());
  // Once page holds a value, the run has tried to start the browser and is waiting.
  QTRY_VERIFY(page.has_value());
  QVERIFY(shown.screen->isBusy());
  QVERIFY(shown.google()->spinner()->isVisible());
  QVERIFY(!shown.google()->mark()->isVisible());
  QVERIFY(!shown.google()->isEnabled());
  QCOMPARE(shown.mainText(), shown.i18n.t(QStringLiteral("uploading")));
  QVERIFY(!button(shown.screen, "mainButton")->isEnabled());
  // What stays usable while busy.
  QVERIFY(field(shown.screen, "email")->isEnabled());
  QVERIFY(button(shown.screen, "modeLink")->isEnabled());
  QTest::mouseClick(button(shown.screen, "modeLink"), Qt::LeftButton);
  QVERIFY(shown.screen->isRegister());
  QVERIFY(birthdayField(shown.screen)->button()->isEnabled());
  QTest::mouseClick(button(shown.screen, "refresh"), Qt::LeftButton);
  QCOMPARE(shown.refreshes, 1);

  // The page's cancel ends the run: no error line, not busy.
  const QString state = pageState(*page);
  QVERIFY(!state.isEmpty());
  QUrl cancel = *page;
  // Same host and port as the page, with the path and query swapped for the cancel request.
  cancel.setPath(QStringLiteral("/cancel"));
  cancel.setQuery(QStringLiteral("state=") + state);
  QVERIFY(getUrl(cancel));
  QTRY_VERIFY_WITH_TIMEOUT(!shown.screen->isBusy(), 20000);
  QCOMPARE(shownError(shown.screen), std::optional<QString>());
  QVERIFY(shown.google()->isEnabled());
  // The main button reads "register" because the mode was switched while busy.
  QCOMPARE(shown.mainText(), shown.i18n.t(QStringLiteral("register")));
}

// top is the gap from the app bar to the mark and columnWidth the expected column width; at 700
// wide the gap is 64 and at 699 it is 48, and at 420 the column is 420 - 48 = 372.
void TestLoginScreen::gaps_data() {
  QTest::addColumn<QString>("lang");
  QTest::addColumn<int>("width");
  QTest::addColumn<bool>("registering");
  QTest::addColumn<int>("top");
  QTest::addColumn<int>("columnWidth");
  QTest::addRow("700 wide, sign in") << "en" << 700 << false << 64 << 400;
  QTest::addRow("699 wide, register, Arabic") << "ar" << 699 << true << 48 << 400;
  QTest::addRow("420 wide, register, Hebrew") << "he" << 420 << true << 48 << 372;
}

void TestLoginScreen::gaps() {
  QFETCH(QString, lang);
  QFETCH(int, width);
  QFETCH(bool, registering);
  QFETCH(int, top);
  QFETCH(int, columnWidth);
  Shown shown(lang, QSize(width, 3000));
  QVERIFY(shown.exposed);
  if (registering) shown.toRegister();
  shown.submit();  // the hint line
  QTRY_VERIFY(shownError(shown.screen));
  // Lets pending layouts finish so the measured geometry is final.
  settleLayouts();
  LoginScreen* s = shown.screen;
  // visibleBox gives each widget's visible rectangle in the screen's coordinates.
  const auto box = [s](QWidget* w) { return visibleBox(w, s); };
  auto* mark = s->findChild<Mark*>();
  auto* title = s->findChild<QLabel*>(QStringLiteral("title"));
  auto* orLine = s->findChild<OrLine*>();
  auto* error = s->findChild<QLabel*>(QStringLiteral("error"));
  QWidget* column = s->scrollColumn()->columnWidget();

  // The mark starts below the app bar by the row's top gap.
  QCOMPARE(box(mark).top(), tavrel::AppBar::kHeight + top);
  QCOMPARE(column->width(), columnWidth);
  // Centred: at 700 wide a 400 column starts near (700 - 400) / 2 = 150.
  QVERIFY(std::abs(box(column).left() - (width - columnWidth) / 2) <= 1);
  // bottom() is inclusive, so the extra minus one gives the empty pixels between the two widgets.
  QCOMPARE(box(title).top() - box(mark).bottom() - 1, 28);
  QCOMPARE(box(shown.google()).top() - box(title).bottom() - 1, 22);
  QCOMPARE(box(shown.google()).height(), 54);
  QCOMPARE(box(orLine).top() - box(shown.google()).bottom() - 1, 22);
  QList<QWidget*> fields;
  if (registering) fields << field(s, "name");
  fields << field(s, "email") << field(s, "password");
  if (registering) fields << field(s, "phone") << birthdayField(s) << field(s, "country") << field(s, "city");
  QCOMPARE(box(fields.first()).top() - box(orLine).bottom() - 1, 22);
  for (int i = 1; i < fields.size(); ++i) {
    // Every pair of neighbouring fields is 12 apart, each as wide as the column and 56 high.
    QCOMPARE(box(fields[i]).top() - box(fields[i - 1]).bottom() - 1, 12);
    QCOMPARE(box(fields[i]).width(), columnWidth);
    QCOMPARE(box(fields[i]).height(), 56);
  }
  if (registering) {
    // The calendar icon: 18, centred in the box's height, 12 in from its trailing end.
    const QRect field = box(birthdayField(s));
    const QRect icon = box(birthdayField(s)->trailing());
    QCOMPARE(icon.size(), QSize(18, 18));
    QVERIFY(std::abs(icon.center().y() - field.center().y()) <= 1);
    // The icon sits at the trailing end: the left end right to left, the right end left to right.
    QCOMPARE(s->layoutDirection() == Qt::RightToLeft ? icon.left() - field.left() : field.right() - icon.right(), 12);
  }
  QCOMPARE(box(error).top() - box(fields.last()).bottom() - 1, 12);
  QCOMPARE(box(button(s, "mainButton")).top() - box(error).bottom() - 1, 18);
  // The mode link sits directly under the main button with no gap.
  QCOMPARE(box(button(s, "modeLink")).top() - box(button(s, "mainButton")).bottom() - 1, 0);
  QCOMPARE(box(button(s, "mainButton")).width(), columnWidth);
}

void TestLoginScreen::badInputKeepsTheLayout() {
  Shown shown(QStringLiteral("ar"), QSize(420, 800));
  QVERIFY(shown.exposed);
  shown.toRegister();
  settleLayouts();
  QWidget* column = shown.screen->scrollColumn()->columnWidget();
  const int columnWidth = column->width();
  // Ten thousand letters followed by mixed scripts, control characters and the right-to-left
  // override and mark, pasted into every field.
  const QString longText(10000, QLatin1Char('W'));
  const QString mixed = QString::fromUtf16(u"abc שלום 123 مرحبا\u0001\u0007\u202E\u200F end");
  for (const char* name : {"name", "email", "password", "phone", "country", "city"}) {
    tavrel::TextField* f = field(shown.screen, name);
    f->editor()->setFocus();
    // insert puts the whole text in at once, as a paste would, rather than key by key.
    f->editor()->insert(longText + mixed);  // as a paste
  }
  QVERIFY(pickDate(shown.window.get(), shown.screen, QDate(1990, 5, 17)));
  shown.submit();
  // Waits for the submission to end, whether or not it succeeds, before measuring again.
  QTRY_VERIFY_WITH_TIMEOUT(!shown.screen->isBusy(), 20000);
  settleLayouts();
  QCOMPARE(column->width(), columnWidth);
  // A horizontal scroll bar maximum of 0 means the column never became scrollable sideways.
  QVERIFY(shown.screen->scrollColumn()->horizontalScrollBar()->maximum() == 0);
  for (const char* name : {"name", "email", "city"}) QCOMPARE(field(shown.screen, name)->width(), columnWidth);
  auto* error = shown.screen->findChild<QLabel*>(QStringLiteral("error"));
  QVERIFY(error->width() <= columnWidth);
  // The field keeps the whole pasted text, so it is neither cut short nor refused.
  QVERIFY(field(shown.screen, "name")->text().size() > 10000);
}

QTEST_MAIN(TestLoginScreen)
#include "tst_login_screen.moc"
