// The administrator console against a localcloud of its own: preparing (the spinner), the
// enrolment with the QR code, a wrong code, and the unlocked customer list.

#include <QLayout>
#include <QLineEdit>
#include <QTest>
#include <csignal>

#include "app/admin.h"
#include "app/i18n.h"
#include "app/main/admin_dashboard.h"
#include "support/cloud_session.h"
#include "cloud_for_shots.h"
#include "orvessa_settings.h"
#include "shots.h"
#include "support/await.h"
#include "support/google_token.h"
#include "support/localcloud_fixture.h"
#include "tavrel/services/cloud/cloud_auth.h"
#include "tavrel/services/cloud/cloud_database.h"
#include "tavrel/ui/controls/text_field.h"

namespace orvessa::shots {
namespace {

using tavrel::CloudAuth;
using tavrel::CloudDatabase;
using tavrel::DocumentData;
using tavrel::testing::await;

// Codes are computed at this instant, so the pictures do not depend on the time they are made.
constexpr qint64 kNow = 1'750'000'000'000;
// Installed as the console's clock in admin() and passed to admin_detail::totp, so the code typed
// is computed at the same instant the console checks against.
qint64 fixedClock() { return kNow; }

// Signs in with the administrator's token; a failure is printed and turned into false, so the
// caller can stop instead of throwing.
bool signInAdmin() {
  try {
    await(CloudAuth::instance().signInWithGoogleCredential(test::administratorIdToken(), QString()));
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "admin shots: sign-in failed: %s\n", e.what());
    return false;
  }
}

// A timestamp field value with the given seconds and a zero second component, wrapped for a
// document.
QVariant at(qint64 seconds) { return QVariant::fromValue(tavrel::Timestamp{seconds, 0}); }

// A few customers as the office would have them; each account writes its own document.
bool seedCustomers() {
  // The last record has only email, provider and createdAt, so the list also shows a customer
  // without details.
  const QList<DocumentData> customers = {
      {{QStringLiteral("name"), QStringLiteral("Noa Levi")},
       {QStringLiteral("email"), QStringLiteral("noa.levi@example.com")},
       {QStringLiteral("phone"), QStringLiteral("+972 50 123 4567")},
       {QStringLiteral("birthday"), QStringLiteral("1988-04-12")},
       {QStringLiteral("country"), QStringLiteral("Israel")},
       {QStringLiteral("city"), QStringLiteral("Haifa")},
       {QStringLiteral("address"), QStringLiteral("12 Herzl Street, Haifa")},
       {QStringLiteral("provider"), QStringLiteral("password")},
       {QStringLiteral("photoData"), portraitBase64()},
       {QStringLiteral("createdAt"), at(1736000000)},
       {QStringLiteral("lastLoginAt"), at(1749990000)},
       {QStringLiteral("updatedAt"), at(1749990000)}},
      {{QStringLiteral("name"), QStringLiteral("عمر حداد")},
       {QStringLiteral("email"), QStringLiteral("omar.haddad@example.com")},
       {QStringLiteral("phone"), QStringLiteral("+972 52 765 4321")},
       {QStringLiteral("birthday"), QStringLiteral("1979-11-02")},
       {QStringLiteral("country"), QStringLiteral("إسرائيل")},
       {QStringLiteral("city"), QStringLiteral("الناصرة")},
       {QStringLiteral("provider"), QStringLiteral("google.com")},
       {QStringLiteral("photoUrl"), QStringLiteral("https://example.com/omar.png")},
       {QStringLiteral("createdAt"), at(1730000000)},
       {QStringLiteral("lastLoginAt"), at(1749900000)},
       {QStringLiteral("updatedAt"), at(1745000000)}},
      {{QStringLiteral("name"), QStringLiteral("שירה כהן")},
       {QStringLiteral("email"), QStringLiteral("shira.cohen@example.com")},
       {QStringLiteral("phone"), QStringLiteral("+972 54 222 3344")},
       {QStringLiteral("birthday"), QStringLiteral("1995-07-21")},
       {QStringLiteral("country"), QStringLiteral("ישראל")},
       {QStringLiteral("city"), QStringLiteral("תל אביב")},
       {QStringLiteral("provider"), QStringLiteral("password,google.com")},
       {QStringLiteral("createdAt"), at(1720000000)},
       {QStringLiteral("lastLoginAt"), at(1748000000)},
       {QStringLiteral("updatedAt"), at(1748000000)}},
      {{QStringLiteral("email"), QStringLiteral("new.customer@example.com")},
       {QStringLiteral("provider"), QStringLiteral("password")},
       {QStringLiteral("createdAt"), at(1749000000)}},
  };
  try {
    // `n` numbers the sign-up addresses customer1, customer2 and so on; these differ from the
    // email field stored in each document.
    int n = 0;
    for (const DocumentData& customer : customers) {
      // Each document is written right after its account is created, under users/<uid>, with that
      // uid added to the data.
      const auto credential = await(CloudAuth::instance().createUserWithEmailAndPassword(
          QStringLiteral("customer%1@example.com").arg(++n), QStringLiteral("secret12")));
      DocumentData data = customer;
      data.insert(QStringLiteral("uid"), credential.user->uid);
      await(CloudDatabase::set(QStringLiteral("users/") + credential.user->uid, data));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "admin shots: seeding failed: %s\n", e.what());
    return false;
  }
  // Ends signed in as the administrator, whom the console needs for the customer list.
  return signInAdmin();
}

// Polls at most 400 times with 25 ms between checks, about 10 s, and reports whether the dashboard
// stopped being busy.
bool waitIdle(AdminDashboard* dashboard) {
  for (int i = 0; i < 400 && dashboard->busy(); ++i) settle(25);
  return !dashboard->busy();
}

// For every language, size and theme, saves four pictures: preparing, enrolment, wrong code and
// unlocked customers. Failures are collected in `ok` and the loops go on, so one bad picture does
// not stop the rest.
bool admin() {
  if (!startCloudForShots()) return false;
  test::LocalcloudFixture& localcloud = cloudForShots();
  if (!seedCustomers()) return false;
  // Fixes the console's clock for the whole run.
  AdminSeams::current().clock = fixedClock;

  bool ok = true;
  // Taken from the first dashboard that reports a secret, then reused to compute the right code in
  // every later variant.
  QString secret;
  for (const char* code : kLanguages) {
    const QString lang = QString::fromLatin1(code);
    for (const QSize size : kSizes) {
      for (const tavrel::ThemeMode mode : {tavrel::ThemeMode::light, tavrel::ThemeMode::dark}) {
        // Preparing: the database held still while the picture is taken.
        {
          // The block scope destroys this window and its dashboard before the next ones are built.
          auto window = frame(lang, size, mode);
          ::kill(static_cast<pid_t>(localcloud.processId()), SIGSTOP);
          // Built while the localcloud process is stopped by SIGSTOP just above, so its requests
          // cannot complete and the picture shows the preparing state; SIGCONT then resumes it and
          // waitIdle lets the requests finish.
          auto* dashboard = new AdminDashboard(I18n(lang), window.get());
          window->layout()->addWidget(dashboard);
          ok &= save(window.get(), name(QStringLiteral("admin-preparing"), lang, mode, size));
          ::kill(static_cast<pid_t>(localcloud.processId()), SIGCONT);
          ok &= waitIdle(dashboard);
          // Only the first secret is kept; later dashboards do not replace it.
          if (secret.isEmpty() && dashboard->secret()) secret = *dashboard->secret();
        }
        auto window = frame(lang, size, mode);
        auto* dashboard = new AdminDashboard(I18n(lang), window.get());
        window->layout()->addWidget(dashboard);
        ok &= waitIdle(dashboard);
        ok &= save(window.get(), name(QStringLiteral("admin-enrolment"), lang, mode, size));

        const QString right = admin_detail::totp(secret, 0, fixedClock);
        // A code that can never equal the right one: 123456, or 654321 when the right code happens
        // to be 123456.
        const QString wrong = right == QStringLiteral("123456") ? QStringLiteral("654321") : QStringLiteral("123456");
        QTest::keyClicks(dashboard->codeField()->editor(), wrong);
        QTest::mouseClick(dashboard->verifyButton(), Qt::LeftButton);
        ok &= waitIdle(dashboard);
        ok &= save(window.get(), name(QStringLiteral("admin-wrong-code"), lang, mode, size));

        // The wrong code is cleared first, so the right code is not appended to it.
        dashboard->codeField()->editor()->clear();
        QTest::keyClicks(dashboard->codeField()->editor(), right);
        QTest::mouseClick(dashboard->verifyButton(), Qt::LeftButton);
        // The users picture counts as a failure unless the dashboard also reports itself unlocked.
        ok &= waitIdle(dashboard) && dashboard->unlocked();
        settle(300);  // the pictures of the avatars arrive
        ok &= save(window.get(), name(QStringLiteral("admin-users"), lang, mode, size));
        // Writes the enrolment record back with the secret and false, so the next variant's
        // dashboard starts at enrolment again.
        resetEnrolment(secret);
      }
    }
  }
  // Leaves the run signed out for whatever runs after.
  await(CloudAuth::instance().signOut());
  return ok;
}

// Registers this run under "admin" during static initialisation.
const Register registered("admin", admin);

}  // namespace
}  // namespace orvessa::shots
