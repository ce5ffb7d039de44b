// The signed-in user kept in the system credential store: a new engine with new extensions, as
// at the next start of the app, reaches the signed-in state without a password. Needs a Secret
// Service (scripts/with-keyring); skipped when none is reachable.

#include <QSignalSpy>
#include <QTest>

#include "support/cloud_session.h"
#include "extensions/cloud_auth/credential_store.h"
#include "support/localcloud_fixture.h"
#include "tavrel/services/cloud/cloud_auth.h"
#include "tavrel/services/cloud/cloud_database.h"

using tavrel::CloudAuth;
using tavrel::CloudUser;
using tavrel::testing::await;

namespace {

// The state a fresh subscription reports first.
std::optional<CloudUser> firstReportedState() {
  // A fresh subscription reports the restored state asynchronously, not from inside this call.
  auto subscription = CloudAuth::instance().authStateChanges();
  QSignalSpy spy(subscription.get(), &tavrel::AuthStateSubscription::stateChanged);
  // If nothing arrives within 30 s, a user with uid "(no state reported)" is returned. That value
  // fails both callers' checks: a uid comparison and a has_value() check that expects none.
  if (!spy.wait(30000)) return CloudUser{QStringLiteral("(no state reported)"), {}, {}, {}, {}, {}};
  return subscription->user();
}

}  // namespace

class CloudPersistenceTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void restartKeepsTheUserSignedIn();
  void signOutIsKeptToo();

 private:
  // Each call builds a new engine with newly registered extensions against the localcloud project,
  // as a fresh start of the app would.
  std::unique_ptr<orvessa::test::CloudSession> startApp() {
    auto session = std::make_unique<orvessa::test::CloudSession>();
    session->start(_localcloud->projectId(), _localcloud->apiKey());
    return session;
  }

  std::unique_ptr<orvessa::test::LocalcloudFixture> _localcloud;
};

void CloudPersistenceTest::initTestCase() {
  const tavrel::cloud::CredentialStore probe(QStringLiteral("orvessa-test-probe"), QStringLiteral("probe"));
  // A credential is written and removed as a probe. If the write fails, every case is skipped.
  if (!await(probe.write("probe"))) QSKIP("no Secret Service is reachable; run the tests through scripts/with-keyring");
  await(probe.remove());

  _localcloud = std::make_unique<orvessa::test::LocalcloudFixture>(
      orvessa::test::LocalcloudFixture::Options{QStringLiteral("demo-orvessa-keep"), {}});
  QVERIFY2(_localcloud->start(), qPrintable(_localcloud->errorString()));
  // The auth and database hosts both point at the localcloud instance.
  orvessa::test::pointAt(_localcloud->host(), _localcloud->host());
}

void CloudPersistenceTest::restartKeepsTheUserSignedIn() {
  std::optional<CloudUser> before;
  {
    // The scope ends the first session, destroying its engine before the second start.
    auto first = startApp();
    before = await(CloudAuth::instance().createUserWithEmailAndPassword(QStringLiteral("kept@example.com"),
                                                                        QStringLiteral("secret12")))
                 .user;
    await(CloudAuth::instance().updateDisplayName(QStringLiteral("Kept User")));
    // A document is written while signed in, so that after the restart a read shows the restored
    // session works.
    await(tavrel::CloudDatabase::set(QStringLiteral("users/") + before->uid,
                                     {{QStringLiteral("name"), QStringLiteral("Kept")}}, true));
  }

  auto second = startApp();
  // Nothing is typed in again; the user must come back from the credential store alone.
  const std::optional<CloudUser> after = firstReportedState();
  QVERIFY(after.has_value());
  QCOMPARE(after->uid, before->uid);
  QCOMPARE(after->email, before->email);
  QCOMPARE(after->displayName, QStringLiteral("Kept User"));
  QCOMPARE(after->creationTime, before->creationTime);
  QCOMPARE(after->providerData, before->providerData);
  // The kept session is a real one: documents open with a token fetched for it.
  const auto doc = await(tavrel::CloudDatabase::get(QStringLiteral("users/") + before->uid));
  QVERIFY(doc.exists);
  QCOMPARE(doc.data.value(QStringLiteral("name")), QVariant(QStringLiteral("Kept")));
  // Signing out leaves the store without a signed-in user for the next case.
  await(CloudAuth::instance().signOut());
}

void CloudPersistenceTest::signOutIsKeptToo() {
  {
    auto first = startApp();
    await(CloudAuth::instance().createUserWithEmailAndPassword(QStringLiteral("gone@example.com"),
                                                               QStringLiteral("secret12")));
    // The sign-out happens in the first session, and the store keeps it across the restart.
    await(CloudAuth::instance().signOut());
  }
  auto second = startApp();
  // A kept sign-out means the first state reported after the restart is signed out, with no user.
  QVERIFY(!firstReportedState().has_value());
}

QTEST_MAIN(CloudPersistenceTest)
#include "tst_cloud_persistence.moc"
