// The gate sequence against localcloud: which page follows the welcome flag, the timed splash,
// the sign-in state and the profile load, and what a refresh or a new language does.

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "app/main/gate.h"
#include "app/main/login_screen.h"
#include "app/main/mark.h"
#include "app/main/shell.h"
#include "app/main/signup_details_screen.h"
#include "app/main/welcome_screen.h"
#include "support/cloud_session.h"
#include "support/counting_proxy.h"
#include "support/localcloud_fixture.h"
#include "support/profiles.h"
#include "tavrel/services/cloud/cloud_auth.h"
#include "tavrel/services/cloud/cloud_database.h"
#include "tavrel/ui/controls/slot.h"
#include "tavrel/ui/controls/text_field.h"

using namespace orvessa;
using tavrel::CloudAuth;
using orvessa::test::completeProfile;
using tavrel::testing::await;

namespace {

constexpr std::chrono::milliseconds kTestSplash{300};
// Longer than any test waits: a timed splash this long never ends while a test looks.
constexpr std::chrono::milliseconds kEndlessSplash = std::chrono::hours(1);

template <typename T>
T* shown(const QWidget* page) {
  return qobject_cast<T*>(const_cast<QWidget*>(page));
}

// The page under a SignupGate, when the gate shows one.
QWidget* below(const Gate& gate) {
  auto* signupGate = shown<SignupGate>(gate.page());
  return signupGate ? signupGate->page() : nullptr;
}

// Catches the SignupGate the moment the gate puts it on screen, before its load can return.
class SignupGateCatcher : public QObject {
 public:
  explicit SignupGateCatcher(Gate* gate) {
    for (auto* slot : gate->findChildren<tavrel::Slot*>(Qt::FindDirectChildrenOnly)) slot->installEventFilter(this);
  }
  QPointer<SignupGate> caught;
  bool loadingWhenCaught = false;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ChildPolished && !caught) {
      if (auto* made = dynamic_cast<SignupGate*>(static_cast<QChildEvent*>(event)->child())) {
        caught = made;
        loadingWhenCaught = made->loading();
      }
    }
    return false;
  }
};

// A window holding one gate, rebuilt by the test as the root would.
struct Root {
  QWidget window;
  std::unique_ptr<Gate> gate;
  int refreshes = 0;

  GateConfig config(const QString& lang, bool welcomeSeen) {
    return GateConfig{I18n(lang), tavrel::ThemeMode::light, welcomeSeen, {}, {}, {}, [this] { ++refreshes; }};
  }
  void make(int key, const QString& lang, bool welcomeSeen) {
    gate.reset();
    gate = std::make_unique<Gate>(key, config(lang, welcomeSeen));
    window.layout()->addWidget(gate.get());
  }
  Root() {
    window.resize(1280, 720);
    new QVBoxLayout(&window);
    window.show();
  }
};

}  // namespace

class TestGate : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void cleanup();
  void firstStartHasNoTimedSplash();
  void laterStartShowsTheTimedSplashFirst();
  void signedInCustomerReachesTheMainFrame();
  void missingDetailsShowTheDetailsScreenThenTheFrame();
  void refreshDuringTheLoadIgnoresTheLateResult();
  void newLanguageLoadsAgainAndOpensANewFrame();
  void signingOutShowsTheSignInScreen();
  void failedLoadOffersAWayOn();

 private:
  tavrel::CloudUser signInNew(const char* stem, std::optional<UserProfile> profile) {
    const tavrel::CloudUser user = orvessa::test::signUpNew(stem);
    if (profile) await(ProfileStore().save(user, *profile));
    return user;
  }

  std::unique_ptr<orvessa::test::LocalcloudFixture> _localcloud;
  // In front of the database, to keep a profile load's answer back.
  std::unique_ptr<orvessa::test::CountingProxy> _proxy;
  std::unique_ptr<orvessa::test::CloudSession> _session;
};

void TestGate::initTestCase() {
  Gate::setSplashDelayForTesting(kTestSplash);
  _localcloud = std::make_unique<orvessa::test::LocalcloudFixture>(
      orvessa::test::LocalcloudFixture::Options{QStringLiteral("demo-orvessa-gate"), {}});
  QVERIFY2(_localcloud->start(), qPrintable(_localcloud->errorString()));
  _proxy = std::make_unique<orvessa::test::CountingProxy>(_localcloud->port());
  QVERIFY(_proxy->start());
  orvessa::test::pointAt(_localcloud->host(), _proxy->host());
  _session = std::make_unique<orvessa::test::CloudSession>();
  _session->start(_localcloud->projectId(), _localcloud->apiKey());
  await(CloudAuth::instance().signOut());
}

void TestGate::cleanup() {
  Gate::setSplashDelayForTesting(kTestSplash);
  _proxy->release();
  await(CloudAuth::instance().signOut());
}

void TestGate::firstStartHasNoTimedSplash() {
  // Were any timed splash shown on this road, the sign-in screen would not come while the test waits.
  Gate::setSplashDelayForTesting(kEndlessSplash);
  Root root;
  root.make(0, QStringLiteral("he"), false);
  QVERIFY(shown<WelcomeScreen>(root.gate->page()));
  QVERIFY(!root.gate->showsTimedSplash());
  // A language choice on the welcome screen only redraws it.
  root.gate->configure(root.config(QStringLiteral("ar"), false));
  QCOMPARE(shown<WelcomeScreen>(root.gate->page())->i18n().lang, QStringLiteral("ar"));
  // Completing the welcome: the splash only until the sign-in state arrives, then sign-in.
  root.gate->configure(root.config(QStringLiteral("ar"), true));
  QVERIFY(!root.gate->showsTimedSplash());
  QVERIFY(shown<SplashPage>(root.gate->page()));
  QTRY_VERIFY(shown<LoginScreen>(root.gate->page()));
  QVERIFY(!root.gate->showsTimedSplash());
}

void TestGate::laterStartShowsTheTimedSplashFirst() {
  Root root;
  root.make(1, QStringLiteral("en"), true);
  QVERIFY(root.gate->showsTimedSplash());
  QVERIFY(shown<SplashPage>(root.gate->page()));
  QTRY_VERIFY(!root.gate->showsTimedSplash());
  QTRY_VERIFY(shown<LoginScreen>(root.gate->page()));
  // A refresh on the welcome screen shows a new welcome at once.
  root.make(2, QStringLiteral("en"), false);
  QVERIFY(shown<WelcomeScreen>(root.gate->page()));
}

void TestGate::signedInCustomerReachesTheMainFrame() {
  const tavrel::CloudUser user = signInNew("frame", completeProfile(QStringLiteral("Dana Levi")));
  Root root;
  root.make(3, QStringLiteral("en"), true);
  SignupGateCatcher catcher(root.gate.get());
  QTRY_VERIFY(catcher.caught);
  QCOMPARE(catcher.caught->user().uid, user.uid);
  QVERIFY(catcher.loadingWhenCaught);
  QTRY_VERIFY(shown<Shell>(below(*root.gate)));
  QCOMPARE(shown<Shell>(below(*root.gate))->index(), int(Shell::productsPage));
}

void TestGate::missingDetailsShowTheDetailsScreenThenTheFrame() {
  signInNew("details", completeProfile(QStringLiteral("Omar")).copyWith({.phone = QString()}));
  Root root;
  root.make(4, QStringLiteral("en"), false);
  root.gate->configure(root.config(QStringLiteral("en"), true));
  QTRY_VERIFY(shown<SignupDetailsScreen>(below(*root.gate)));
  auto* signupGate = shown<SignupGate>(root.gate->page());
  QWidget* details = below(*root.gate);
  auto* phone = details->findChild<tavrel::TextField*>(QStringLiteral("phone"));
  QVERIFY(phone);
  QTest::keyClicks(phone->editor(), QStringLiteral("050 123 4567"));
  QTest::mouseClick(details->findChild<QAbstractButton*>(QStringLiteral("mainButton")), Qt::LeftButton);
  // The completed profile goes straight to the frame, without a second load.
  QTRY_VERIFY(shown<Shell>(below(*root.gate)));
  QCOMPARE(signupGate->profile()->phone(), QStringLiteral("050 123 4567"));
  QCOMPARE(shown<SignupGate>(root.gate->page()), signupGate);
}

void TestGate::refreshDuringTheLoadIgnoresTheLateResult() {
  const tavrel::CloudUser user = signInNew("refresh", completeProfile(QStringLiteral("Noa")));
  // The first load's last step, the login record, is kept back until after the refresh.
  _proxy->holdNext(":commit");
  Root root;
  root.make(5, QStringLiteral("en"), false);
  SignupGateCatcher catcher(root.gate.get());
  root.gate->configure(root.config(QStringLiteral("en"), true));
  QTRY_VERIFY(catcher.caught);
  QPointer<SignupGate> old = catcher.caught;
  QTRY_VERIFY(_proxy->holding());
  QVERIFY(old->loading());
  // The new generation discards the old gate and everything below it while the load runs.
  root.make(6, QStringLiteral("en"), true);
  QVERIFY(!old);
  QVERIFY(root.gate->showsTimedSplash());
  QTRY_VERIFY(shown<Shell>(below(*root.gate)));
  QPointer<SignupGate> current = shown<SignupGate>(root.gate->page());
  QPointer<Shell> frame = shown<Shell>(below(*root.gate));
  QTRY_VERIFY(!frame->loadingProfile());
  // Now the old load's answer comes, with nobody left to take it.
  orvessa::test::FinishedRequests late(*_session, ":commit");
  _proxy->release();
  QVERIFY(late.wait());
  QCOMPARE(shown<SignupGate>(root.gate->page()), current.data());
  QCOMPARE(shown<Shell>(below(*root.gate)), frame.data());
  QCOMPARE(current->user().uid, user.uid);
  QCOMPARE(current->profile()->name(), QStringLiteral("Noa"));
}

void TestGate::newLanguageLoadsAgainAndOpensANewFrame() {
  signInNew("language", completeProfile(QStringLiteral("Maya")));
  Root root;
  root.make(7, QStringLiteral("en"), false);
  root.gate->configure(root.config(QStringLiteral("en"), true));
  QTRY_VERIFY(shown<Shell>(below(*root.gate)));
  QPointer<SignupGate> first = shown<SignupGate>(root.gate->page());
  QPointer<Shell> firstFrame = shown<Shell>(below(*root.gate));
  SignupGateCatcher catcher(root.gate.get());
  root.gate->configure(root.config(QStringLiteral("ar"), true));
  // The splash until the state is reported again, then a new SignupGate, a new load and a new frame.
  QVERIFY(shown<SplashPage>(root.gate->page()));
  QVERIFY(!root.gate->showsTimedSplash());
  QTRY_VERIFY(catcher.caught);
  QVERIFY(catcher.caught != first && catcher.loadingWhenCaught);
  QTRY_VERIFY(!first);
  QTRY_VERIFY(shown<Shell>(below(*root.gate)));
  QVERIFY(!firstFrame);
  QCOMPARE(shown<Shell>(below(*root.gate))->index(), int(Shell::productsPage));
}

void TestGate::signingOutShowsTheSignInScreen() {
  signInNew("out", completeProfile(QStringLiteral("Lior")));
  Root root;
  root.make(8, QStringLiteral("he"), false);
  root.gate->configure(root.config(QStringLiteral("he"), true));
  QTRY_VERIFY(shown<Shell>(below(*root.gate)));
  await(CloudAuth::instance().signOut());
  QTRY_VERIFY(shown<LoginScreen>(root.gate->page()));
}

void TestGate::failedLoadOffersAWayOn() {
  const tavrel::CloudUser user = signInNew("broken", std::nullopt);
  // A stored name of the wrong kind makes the profile unreadable.
  await(tavrel::CloudDatabase::set(ProfileStore::_doc(user.uid), {{QStringLiteral("name"), qint64(7)}}, true));
  Root root;
  root.make(9, QStringLiteral("en"), false);
  root.gate->configure(root.config(QStringLiteral("en"), true));
  QTRY_VERIFY(below(*root.gate) && below(*root.gate)->objectName() == QStringLiteral("profileLoadFailed"));
  auto* line = below(*root.gate)->findChild<QLabel*>(QStringLiteral("profileLoadError"));
  QVERIFY(line && !line->text().isEmpty());
  below(*root.gate)->findChild<QAbstractButton*>(QStringLiteral("retryProfile"))->click();
  QCOMPARE(root.refreshes, 1);
  below(*root.gate)->findChild<QAbstractButton*>(QStringLiteral("signOutAfterFailure"))->click();
  QTRY_VERIFY(shown<LoginScreen>(root.gate->page()));
}

QTEST_MAIN(TestGate)
#include "tst_gate.moc"
