// The desktop Google sign-in from end to end: the real listener, a real process started in
// place of Chrome, and the real sign-in client and extension against localcloud.

#include <QSignalSpy>
#include <QTest>

#include "app/google_auth.h"
#include "app/google_auth_desktop.h"
#include "support/cloud_session.h"
#include "support/stand_in_account.h"
#include "support/await.h"
#include "support/localcloud_fixture.h"
#include "tavrel/services/cloud/cloud_auth.h"

using namespace std::chrono_literals;
using tavrel::CloudAuth;
using tavrel::testing::await;

namespace {

QCoro::Task<bool> refuseLink(QUrl) { co_return false; }

}  // namespace

class GoogleAuthCloudTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void signsInWithTheAccountTheBrowserPosted() {
    orvessa::test::LocalcloudFixture localcloud;
    QVERIFY2(localcloud.start(), qPrintable(localcloud.errorString()));
    orvessa::test::pointAt(localcloud.host(), localcloud.host());
    orvessa::test::CloudSession session;
    session.start(localcloud.projectId(), localcloud.apiKey());
    // A user kept in the credential store from an earlier run must not decide this case.
    await(CloudAuth::instance().signOut());

    auto subscription = CloudAuth::instance().authStateChanges();
    QSignalSpy reports(subscription.get(), &tavrel::AuthStateSubscription::stateChanged);
    QTRY_VERIFY(subscription->hasState());
    QVERIFY(!subscription->user().has_value());

    orvessa::GoogleDesktopSeams& seams = orvessa::GoogleDesktopSeams::current();
    seams.chrome = orvessa::ChromeCandidates{{QStringLiteral(ORVESSA_STAND_IN_BROWSER)}, QString(), QString()};
    seams.system.openLink = refuseLink;  // never the machine's own browser
    seams.timeLimit = 60s;               // a broken stand-in fails the test in a minute, not four
    await(orvessa::GoogleAuth::signIn());

    QTRY_VERIFY_WITH_TIMEOUT(subscription->user().has_value(), 20000);
    const tavrel::CloudUser user = *subscription->user();
    QCOMPARE(user.email, QString::fromUtf8(standin::kEmail));
    QCOMPARE(user.displayName, QString::fromUtf8(standin::kName));
    QCOMPARE(user.photoUrl, QString::fromUtf8(standin::kPicture));
    QVERIFY(std::any_of(user.providerData.begin(), user.providerData.end(), [](const tavrel::UserInfo& info) {
      return info.providerId == QLatin1String("google.com") && info.email == QString::fromUtf8(standin::kEmail);
    }));

    await(CloudAuth::instance().signOut());
    seams = orvessa::GoogleDesktopSeams();
  }
};

QTEST_GUILESS_MAIN(GoogleAuthCloudTest)
#include "tst_google_auth_cloud.moc"
