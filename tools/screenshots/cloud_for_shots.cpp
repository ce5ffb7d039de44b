/*
 * Starts one localcloud for all screenshot runs and connects the app's cloud services to it. The
 * fixture is kept in a function-local static, so later calls reuse the running instance, and
 * cloudForShots only works after startCloudForShots has succeeded. Also provides seed helpers used
 * by the runs: a drawn portrait, the administrator's profile, and resetting the console's
 * enrolment record.
 */
#include "cloud_for_shots.h"

#include <QImage>
#include <QPainter>
#include <cstdio>
#include <memory>

#include "app/main/admin_dashboard.h"
#include "app/profile_store.h"
#include "support/cloud_session.h"
#include "orvessa_settings.h"
#include "shots.h"
#include "support/await.h"
#include "support/google_token.h"
#include "support/localcloud_fixture.h"
#include "tavrel/engine/engine.h"
#include "tavrel/services/cloud/cloud_app.h"
#include "tavrel/services/cloud/cloud_auth.h"
#include "tavrel/services/cloud/cloud_database.h"
#include "tavrel_extensions.h"

namespace orvessa::shots {

namespace {
// Holds the single fixture for the whole process; it is empty until startCloudForShots creates it.
std::unique_ptr<test::LocalcloudFixture>& localcloud() {
  static std::unique_ptr<test::LocalcloudFixture> fixture;
  return fixture;
}
}  // namespace

bool startCloudForShots() {
  static int started = 0;  // 0 not yet, 1 running, -1 failed
  if (started != 0) return started > 0;
  // Marked as failed before trying, so any early return leaves -1 and later calls return false
  // without starting again.
  started = -1;
  localcloud() = std::make_unique<test::LocalcloudFixture>();
  if (!localcloud()->start()) {
    std::fprintf(stderr, "shots: %s\n", qPrintable(localcloud()->errorString()));
    return false;
  }
  test::pointAt(localcloud()->host(), localcloud()->host());
  // Works only when the current app context is the engine; otherwise the cloud extensions cannot
  // be registered and this returns false.
  auto* engine = qobject_cast<tavrel::engine::Engine*>(tavrel::AppContext::current());
  if (!engine) return false;
  CloudDatabaseExtensionRegisterWithRegistrar(engine->registrar(TAVREL_CLOUD_DATABASE_EXTENSION_NAME));
  CloudAuthExtensionRegisterWithRegistrar(engine->registrar(TAVREL_CLOUD_AUTH_EXTENSION_NAME));
  CloudCoreExtensionRegisterWithRegistrar(engine->registrar(TAVREL_CLOUD_CORE_EXTENSION_NAME));
  tavrel::CloudOptions options;
  options.apiKey = localcloud()->apiKey();
  options.projectId = localcloud()->projectId();
  options.appId = QStringLiteral("1:0:desktop:0");
  try {
    tavrel::testing::await(tavrel::CloudApp::initializeApp(options));
    // Signs out right after initialising, so each run starts with no signed-in user.
    tavrel::testing::await(tavrel::CloudAuth::instance().signOut());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "shots: the cloud app did not start: %s\n", e.what());
    return false;
  }
  started = 1;
  return true;
}

// Dereferences the fixture, so it must only be called after startCloudForShots returned true.
test::LocalcloudFixture& cloudForShots() { return *localcloud(); }

// A 160x160 diagonal gradient from `from` to `to`, with a translucent white head circle at (80,
// 62) and a shoulders ellipse centred on the bottom edge at (80, 160), so only its upper half
// shows; returned as base64 PNG.
QString portraitBase64(QColor from, QColor to) {
  QImage image(160, 160, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient gradient(0, 0, 160, 160);
  gradient.setColorAt(0, from);
  gradient.setColorAt(1, to);
  p.fillRect(image.rect(), gradient);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 200));
  p.drawEllipse(QPointF(80, 62), 30, 30);
  p.drawEllipse(QPointF(80, 160), 58, 48);
  p.end();
  return pngBase64(image);
}

bool seedAdministrator() {
  using tavrel::testing::await;
  try {
    await(tavrel::CloudAuth::instance().signInWithGoogleCredential(test::administratorIdToken(), QString()));
    // The signed-in user's email goes into the profile, so it matches the token's account.
    const tavrel::CloudUser admin = *tavrel::CloudAuth::instance().currentUser();
    await(ProfileStore().save(admin, UserProfile(UserProfile::Fields{.name = QStringLiteral("Office Admin"),
                                                                     .phone = QStringLiteral("+972 4 000 0000"),
                                                                     .email = admin.email,
                                                                     .birthday = QStringLiteral("1980-01-01"),
                                                                     .country = QStringLiteral("Israel"),
                                                                     .city = QStringLiteral("Haifa")})));
    await(tavrel::CloudAuth::instance().signOut());
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "shots: the administrator could not be set up: %s\n", e.what());
    return false;
  }
}

// Overwrites the console's enrolment document with the given secret and a false flag; unlike the
// seed helpers, an exception here is not caught.
void resetEnrolment(const QString& secret) {
  tavrel::testing::await(
      tavrel::CloudDatabase::set(AdminDashboard::_totpDoc(), AdminDashboard::_totpRecord(secret, false)));
}

}  // namespace orvessa::shots
