// Every screen of the app reached through the real root and gate, as a user reaches it: the
// preferences file decides welcome, language and theme, localcloud holds the accounts, and the
// pictures are taken after the clicks a user would make.

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <functional>

#include "app/admin.h"
#include "app/app_update.h"
#include "app/main/admin_dashboard.h"
#include "app/main/gate.h"
#include "app/main/main.h"
#include "app/main/shell.h"
#include "app/profile_store.h"
#include "cloud_for_shots.h"
#include "shots.h"
#include "support/await.h"
#include "support/google_token.h"
#include "tavrel/services/cloud/cloud_auth.h"
#include "tavrel/services/prefs/preferences_store.h"
#include "tavrel/ui/controls/text_field.h"
#include "tavrel/ui/navigator/navigator.h"

namespace orvessa::shots {
namespace {

using tavrel::CloudAuth;
using tavrel::testing::await;

// The same instant as in the admin run, so the codes typed match what the console computes.
constexpr qint64 kNow = 1'750'000'000'000;
qint64 fixedClock() { return kNow; }

// Waits until `done` holds, letting the app work; false after `ms`.
bool until(const std::function<bool()>& done, int ms = 8000) {
  // Checks every 20 ms; with the default 8000 that is up to 400 waits, and one last check after
  // the final wait decides the result.
  for (int waited = 0; waited < ms; waited += 20) {
    if (done()) return true;
    settle(20);
  }
  return done();
}

// The preferences folder of the tool's own run, and the file the root reads.
class Preferences {
 public:
  Preferences() {
    // Points the config home at the temporary folder so the app's preferences land there; the
    // organisation and application names below form the subfolder that write() fills.
    qputenv("XDG_CONFIG_HOME", _config.path().toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("Orvessa Shots"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvessa"));
  }
  // Example: ("he", dark, true) writes
  // {"tavrel.lang":"he","tavrel.theme":"dark","tavrel.welcome_seen":true}; with welcomeSeen false
  // the welcome key is left out entirely.
  void write(const QString& lang, tavrel::ThemeMode mode, bool welcomeSeen) {
    const QString folder = QDir(_config.path()).filePath(QStringLiteral("Orvessa Shots/Orvessa"));
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(QString::fromLatin1(tavrel::PreferencesStore::kFileName)));
    // Truncate replaces any earlier variant's file rather than appending to it.
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const QString json =
        QStringLiteral(R"({"tavrel.lang":"%1","tavrel.theme":"%2"%3})")
            .arg(lang, mode == tavrel::ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light"),
                 welcomeSeen ? QStringLiteral(R"(,"tavrel.welcome_seen":true)") : QString());
    file.write(json.toUtf8());
    file.close();
    // Resets the store after each write, before the next App is built, so the root reads the new
    // file.
    tavrel::PreferencesStore::resetForTesting();
  }

 private:
  // The folder lives as long as this object and is removed with it.
  QTemporaryDir _config;
};

// The root view in a window of the runner's kind.
struct App {
  QWidget window;
  OrvessaApp* root = nullptr;

  // The root fills the window with no margins, as in the runner's own window.
  explicit App(QSize size) {
    window.resize(size);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    root = new OrvessaApp(&window);
    layout->addWidget(root);
    window.show();
  }
  // The screen path goes root gate, its page, then a SignupGate's page, then a Shell; each step
  // yields nullptr when the previous one is absent, so shell() is nullptr until the signed-in
  // frame is shown.
  QWidget* gatePage() const { return root->gate() ? root->gate()->page() : nullptr; }
  QWidget* signupPage() const {
    auto* signupGate = qobject_cast<SignupGate*>(gatePage());
    return signupGate ? signupGate->page() : nullptr;
  }
  Shell* shell() const { return qobject_cast<Shell*>(signupPage()); }
  template <typename T = QWidget>
  T* find(const QString& name) const {
    return window.findChild<T*>(name);
  }
  // Returns false with a message when the widget is missing or hidden; buttons get click(), other
  // widgets a mouse click at their centre, then 60 ms for the app to react.
  bool press(const QString& name) const {
    QWidget* target = find(name);
    if (!target || !target->isVisible()) {
      std::fprintf(stderr, "app shots: %s is not shown\n", qPrintable(name));
      return false;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(target)) {
      button->click();
    } else {
      QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    }
    settle(60);
    return true;
  }
};

// A customer who gets a full profile, and a second account that is never given details.
struct Accounts {
  QString customerEmail = QStringLiteral("dana.levi@example.com");
  QString newEmail = QStringLiteral("new.customer@example.com");
};

bool signInCustomer(const Accounts& accounts) {
  try {
    await(CloudAuth::instance().signInWithEmailAndPassword(accounts.customerEmail, QStringLiteral("secret12")));
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "app shots: customer sign-in failed: %s\n", e.what());
    return false;
  }
}

bool seed(const Accounts& accounts) {
  try {
    await(CloudAuth::instance().createUserWithEmailAndPassword(accounts.customerEmail, QStringLiteral("secret12")));
    // Read right after creating the account, which the code expects to leave that user current.
    const tavrel::CloudUser customer = *CloudAuth::instance().currentUser();
    await(CloudAuth::instance().updateDisplayName(QStringLiteral("Dana Levi")));
    UserProfile profile(UserProfile::Fields{.name = QStringLiteral("Dana Levi"),
                                            .phone = QStringLiteral("+972 50 123 4567"),
                                            .email = accounts.customerEmail,
                                            .birthday = QStringLiteral("1988-04-12"),
                                            .country = QStringLiteral("Israel"),
                                            .city = QStringLiteral("Haifa"),
                                            .photoData = portraitBase64()});
    await(ProfileStore().save(customer, profile));
    // The second account is created after the customer's profile is saved, and everything ends
    // signed out so each variant chooses its own user.
    await(CloudAuth::instance().createUserWithEmailAndPassword(accounts.newEmail, QStringLiteral("secret12")));
    await(CloudAuth::instance().signOut());
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "app shots: seeding failed: %s\n", e.what());
    return false;
  }
}

// Takes one variant's pictures in order: welcome, splash, sign-in, register, signup details, the
// customer's pages, then the administrator's settings and console. Only a failed administrator
// sign-in returns early; every other failure is recorded in `ok`.
bool variant(Preferences& prefs, const Accounts& accounts, const QString& lang, tavrel::ThemeMode mode, QSize size) {
  bool ok = true;
  const auto shot = [&](const App& app, const char* screen) {
    // `app` arrives as const in the lambda, while save takes a non-const widget.
    ok &= save(const_cast<QWidget*>(&app.window), name(QString::fromLatin1(screen), lang, mode, size));
  };
  await(CloudAuth::instance().signOut());

  // First start: the welcome screen.
  prefs.write(lang, mode, false);
  {
    // First start: the preferences have no welcome_seen key.
    App app(size);
    ok &= until([&] { return app.root->ready(); });
    shot(app, "app-welcome");
  }

  // A later start: the timed splash, then sign-in and registration.
  prefs.write(lang, mode, true);
  {
    // A 1200 ms splash is still showing when the root is ready, so it can be pictured; it is set
    // to 1 ms afterwards so later starts pass it quickly.
    Gate::setSplashDelayForTesting(std::chrono::milliseconds(1200));
    App app(size);
    ok &= until([&] { return app.root->ready(); });
    shot(app, "app-splash");
    ok &= until([&] { return app.find(QStringLiteral("loginScreen")) != nullptr; });
    shot(app, "app-sign-in");
    // modeLink is pressed, and the register picture is taken right after.
    ok &= app.press(QStringLiteral("modeLink"));
    shot(app, "app-register");
  }
  Gate::setSplashDelayForTesting(std::chrono::milliseconds(1));

  // A new account without its details.
  try {
    // This account has no profile, so the app is expected to stop at the signup details screen.
    await(CloudAuth::instance().signInWithEmailAndPassword(accounts.newEmail, QStringLiteral("secret12")));
  } catch (const std::exception&) {
    ok = false;
  }
  {
    App app(size);
    ok &= until([&] { return app.find(QStringLiteral("signupDetailsScreen")) != nullptr; });
    shot(app, "app-signup-details");
  }
  await(CloudAuth::instance().signOut());

  // The customer's main frame, page by page.
  ok &= signInCustomer(accounts);
  {
    App app(size);
    // Waits for the shell to exist and its profile to finish loading before the first picture.
    ok &= until([&] { return app.shell() && !app.shell()->loadingProfile(); });
    shot(app, "app-products");
    ok &= app.press(QStringLiteral("header-bookkeeping"));
    shot(app, "app-products-open");
    // Wide layouts are driven through the nav- entries, narrow ones through the tab- entries and
    // appBarSettings.
    const bool wide = app.shell()->wideLayout();
    ok &= app.press(wide ? QStringLiteral("nav-home") : QStringLiteral("tab-home"));
    shot(app, "app-home");
    // The update flag is set only for the next picture and cleared again, so later pictures are
    // taken without it.
    AppUpdate::available().setValue(true);
    settle(60);
    shot(app, "app-home-update");
    AppUpdate::available().setValue(false);
    ok &= app.press(wide ? QStringLiteral("nav-profile") : QStringLiteral("tab-profile"));
    settle(200);
    shot(app, "app-profile");
    ok &= app.press(wide ? QStringLiteral("nav-settings") : QStringLiteral("appBarSettings"));
    shot(app, "app-settings");
  }
  await(CloudAuth::instance().signOut());

  // The administrator: Settings with the console's button, then the console itself.
  try {
    // A failure here returns at once and skips the administrator's pictures for this variant.
    await(CloudAuth::instance().signInWithGoogleCredential(test::administratorIdToken(), QString()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "app shots: administrator sign-in failed: %s\n", e.what());
    return false;
  }
  {
    App app(size);
    ok &= until([&] { return app.shell() && !app.shell()->loadingProfile(); });
    const bool wide = app.shell() && app.shell()->wideLayout();
    ok &= app.press(wide ? QStringLiteral("nav-settings") : QStringLiteral("appBarSettings"));
    shot(app, "app-settings-admin");
    ok &= app.press(QStringLiteral("openAdmin"));
    auto* navigator = app.root->navigator();
    // Waits for exactly one pushed page and no running transition before reading the top page.
    ok &= until([&] { return navigator->depth() == 1 && !navigator->isTransitioning(); });
    auto* dashboard = qobject_cast<AdminDashboard*>(navigator->top());
    ok &= dashboard && until([&] { return !dashboard->busy(); });
    shot(app, "app-admin-code");
    // The code is typed and the customers picture taken only when the dashboard offers a secret.
    if (dashboard && dashboard->secret()) {
      QTest::keyClicks(dashboard->codeField()->editor(), admin_detail::totp(*dashboard->secret(), 0, fixedClock));
      QTest::mouseClick(dashboard->verifyButton(), Qt::LeftButton);
      ok &= until([&] { return dashboard->unlocked(); });
      settle(200);
      shot(app, "app-admin-customers");
      // Restores the enrolment record so the next variant shows the code screen again.
      resetEnrolment(*dashboard->secret());
    }
  }
  await(CloudAuth::instance().signOut());
  return ok;
}

bool app() {
  if (!startCloudForShots()) return false;
  Accounts accounts;
  // Both seeders run once before any variant; seedAdministrator signs itself out again.
  if (!seed(accounts) || !seedAdministrator()) return false;
  AdminSeams::current().clock = fixedClock;
  // Created once and shared by all variants; each variant rewrites its file.
  Preferences prefs;
  bool ok = true;
  for (const char* code : kLanguages) {
    for (const QSize size : kSizes) {
      for (const tavrel::ThemeMode mode : {tavrel::ThemeMode::light, tavrel::ThemeMode::dark}) {
        ok &= variant(prefs, accounts, QString::fromLatin1(code), mode, size);
      }
    }
  }
  // Restores the 1200 ms splash delay after the run.
  Gate::setSplashDelayForTesting(std::chrono::milliseconds(1200));
  return ok;
}

// Registers this run under "app" during static initialisation.
const Register registered("app", app);

}  // namespace
}  // namespace orvessa::shots
