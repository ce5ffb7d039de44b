// The sign-in client with its extension against a real peer: localcloud, or the vendor's auth
// emulator when ORVESSA_AUTH_PEER is "emulator" (skipped when it is not installed). Both runs
// hold the same expectations.

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include "extensions/cloud_core/rest_call.h"
#include "support/cloud_session.h"
#include "support/localcloud_fixture.h"
#include "tavrel/channel/cloud_auth_protocol.h"
#include "tavrel/services/channel/method_channel.h"
#include "tavrel/services/cloud/cloud_auth.h"

using tavrel::CloudAuth;
using tavrel::CloudUser;
using tavrel::PlatformException;
using tavrel::testing::await;

namespace {

// JWT segments use unpadded base64url.
QByteArray base64Url(const QByteArray& bytes) {
  return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// An unsigned Google ID token naming an account, as local peers accept it.
QString googleIdToken(const QString& sub, const QString& email, const QString& name, const QString& picture) {
  // With "alg" set to "none" the token carries no signature, so the third segment at the return is
  // empty and the token ends in '.'.
  const QByteArray header = "{\"alg\":\"none\",\"typ\":\"JWT\"}";
  // "iat" is now and "exp" is one hour later, so the token is within its lifetime when the peer
  // checks it.
  const QJsonObject claims{{QStringLiteral("sub"), sub},
                           {QStringLiteral("email"), email},
                           {QStringLiteral("email_verified"), true},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("picture"), picture},
                           {QStringLiteral("iss"), QStringLiteral("https://accounts.google.com")},
                           {QStringLiteral("aud"), QStringLiteral("orvessa")},
                           {QStringLiteral("iat"), QDateTime::currentSecsSinceEpoch()},
                           {QStringLiteral("exp"), QDateTime::currentSecsSinceEpoch() + 3600}};
  const QByteArray payload = QJsonDocument(claims).toJson(QJsonDocument::Compact);
  // Base64url output is ASCII only, so Latin-1 decoding keeps it unchanged.
  return QString::fromLatin1(base64Url(header) + '.' + base64Url(payload) + '.');
}

}  // namespace

// initTestCase sets up one peer for all cases, and cleanup runs after each case to restore the
// host, the time limit and the signed-out state.
class CloudAuthTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void cleanup();
  void stateStreamGivesCurrentStateToEveryNewSubscription();
  void createdAccountCarriesTheNewUser();
  void signInWithPasswordFindsTheAccount();
  void failuresCarryTheServiceCodes_data();
  void failuresCarryTheServiceCodes();
  void repeatedWrongPasswordsAreTooManyRequests();
  void displayNameIsSetAndKept();
  void googleCredentialSignsIn();
  void noAnswerIsANetworkFailure_data();
  void noAnswerIsANetworkFailure();

 private:
  CloudAuth& auth() { return CloudAuth::instance(); }

  // Exactly one of _localcloud and _emulator is created, depending on ORVESSA_AUTH_PEER.
  std::unique_ptr<orvessa::test::LocalcloudFixture> _localcloud;
  std::unique_ptr<orvessa::test::AuthEmulator> _emulator;
  std::unique_ptr<orvessa::test::CloudSession> _session;
  QString _host;
  // An account that already exists, used by the "wrong password" and "e-mail taken" rows and by
  // the network cases.
  QString _takenEmail;
};

void CloudAuthTest::initTestCase() {
  const bool emulator = qEnvironmentVariable("ORVESSA_AUTH_PEER") == QLatin1String("emulator");
  // Each kind of peer gets its own project id.
  const QString projectId =
      emulator ? QStringLiteral("demo-orvessa-auth-emulator") : QStringLiteral("demo-orvessa-auth");
  if (emulator) {
    if (!orvessa::test::AuthEmulator::installed()) {
      // QSKIP in initTestCase skips every case of this test.
      QSKIP("firebase-tools is not installed (npm install --prefix ~/.cache/orvessa-npm firebase-tools)");
    }
    _emulator = std::make_unique<orvessa::test::AuthEmulator>();
    QString error;
    // On failure, the message is the emulator's last output or the write error.
    QVERIFY2(_emulator->start(projectId, &error), qPrintable(error));
    _host = _emulator->host();
  } else {
    _localcloud =
        std::make_unique<orvessa::test::LocalcloudFixture>(orvessa::test::LocalcloudFixture::Options{projectId, {}});
    QVERIFY2(_localcloud->start(), qPrintable(_localcloud->errorString()));
    _host = _localcloud->host();
  }
  // The auth and database hosts both name the same peer.
  orvessa::test::pointAt(_host, _host);
  _session = std::make_unique<orvessa::test::CloudSession>();
  _session->start(projectId, QStringLiteral("test-api-key"));
  // A user kept in the credential store from an earlier run must not decide these cases.
  await(auth().signOut());

  // The account is created once and then signed out, so no case starts signed in.
  _takenEmail = orvessa::test::uniqueEmail("taken");
  await(auth().createUserWithEmailAndPassword(_takenEmail, orvessa::test::testPassword()));
  await(auth().signOut());
}

void CloudAuthTest::cleanup() {
  // noAnswerIsANetworkFailure points the hosts elsewhere and shortens the time limit; both are put
  // back here. The _session check covers an initTestCase that skipped or failed before the session
  // existed.
  orvessa::test::pointAt(_host, _host);
  tavrel::cloud::setRequestTimeLimit(std::chrono::seconds(30));
  if (_session) await(auth().signOut());
}

void CloudAuthTest::stateStreamGivesCurrentStateToEveryNewSubscription() {
  // Expected counts for the first spy: 1 for the initial signed-out state, 2 after the account is
  // created, and 3 after the sign-out.
  auto first = auth().authStateChanges();
  QSignalSpy firstSpy(first.get(), &tavrel::AuthStateSubscription::stateChanged);
  // Never from inside the call that subscribes, but without any change happening.
  QVERIFY(!first->hasState());
  QTRY_COMPARE(firstSpy.count(), 1);
  QVERIFY(!first->user().has_value());

  const auto created =
      await(auth().createUserWithEmailAndPassword(orvessa::test::uniqueEmail("stream"), orvessa::test::testPassword()));
  QVERIFY(created.user.has_value());
  // Creating an account signs it in, which is one further state.
  QTRY_COMPARE(firstSpy.count(), 2);
  QCOMPARE(first->user()->uid, created.user->uid);

  // A second subscription made while signed in first reports the current user, not a change.
  auto second = auth().authStateChanges();
  QSignalSpy secondSpy(second.get(), &tavrel::AuthStateSubscription::stateChanged);
  QVERIFY(!second->hasState());
  QTRY_COMPARE(secondSpy.count(), 1);
  QCOMPARE(second->user()->uid, created.user->uid);

  await(auth().signOut());
  QTRY_COMPARE(firstSpy.count(), 3);
  // The sign-out reaches both subscriptions once each.
  QTRY_COMPARE(secondSpy.count(), 2);
  QVERIFY(!first->user().has_value());
  QVERIFY(!second->user().has_value());
  // Nothing further arrives for a change already reported: the extension sent its state events
  // before it answered the sign-out, so they are all in before the answer to a call made now.
  await(tavrel::MethodChannel(tavrel::cloud_auth_protocol::kChannel).invoke(tavrel::cloud_auth_protocol::kAuthState),
        "a state call after the sign-out");
  QCOMPARE(firstSpy.count(), 3);
}

void CloudAuthTest::createdAccountCarriesTheNewUser() {
  const QString email = orvessa::test::uniqueEmail("created");
  const auto credential = await(auth().createUserWithEmailAndPassword(email, orvessa::test::testPassword()));
  QVERIFY(credential.user.has_value());
  // The account did not exist before this call, so the credential is marked new.
  QVERIFY(credential.isNewUser);
  const CloudUser& user = *credential.user;
  QVERIFY(!user.uid.isEmpty());
  QCOMPARE(user.email, email);
  QVERIFY(user.displayName.isEmpty());
  QVERIFY(user.creationTime.has_value());
  QVERIFY(user.creationTime->isValid());
  // An e-mail account lists "password" among its providers.
  QVERIFY(std::any_of(user.providerData.cbegin(), user.providerData.cend(),
                      [](const tavrel::UserInfo& info) { return info.providerId == QLatin1String("password"); }));
  // The created account becomes the current user.
  QCOMPARE(auth().currentUser(), credential.user);
}

void CloudAuthTest::signInWithPasswordFindsTheAccount() {
  const QString email = orvessa::test::uniqueEmail("returning");
  const auto created = await(auth().createUserWithEmailAndPassword(email, orvessa::test::testPassword()));
  await(auth().signOut());
  QVERIFY(!auth().currentUser().has_value());

  const auto signedIn = await(auth().signInWithEmailAndPassword(email, orvessa::test::testPassword()));
  QVERIFY(signedIn.user.has_value());
  QVERIFY(!signedIn.isNewUser);
  QCOMPARE(signedIn.user->uid, created.user->uid);
  // The creation time comes from the stored account, so it matches the time seen at creation.
  QCOMPARE(signedIn.user->creationTime, created.user->creationTime);
  QCOMPARE(auth().currentUser()->uid, created.user->uid);
}

void CloudAuthTest::failuresCarryTheServiceCodes_data() {
  QTest::addColumn<bool>("create");
  QTest::addColumn<QString>("email");
  QTest::addColumn<QString>("password");
  QTest::addColumn<QString>("code");
  // A row with an empty e-mail uses _takenEmail, which is filled in when the case runs.
  QTest::addRow("unknown e-mail") << false << QStringLiteral("nobody@example.com") << orvessa::test::testPassword()
                                  << QStringLiteral("user-not-found");
  QTest::addRow("wrong password") << false << QString() << QStringLiteral("not-the-password")
                                  << QStringLiteral("wrong-password");
  QTest::addRow("e-mail taken") << true << QString() << orvessa::test::testPassword()
                                << QStringLiteral("email-already-in-use");
  // "12345" has five characters, which the peer refuses as too short.
  QTest::addRow("weak password") << true << QStringLiteral("weak@example.com") << QStringLiteral("12345")
                                 << QStringLiteral("weak-password");
  QTest::addRow("malformed e-mail") << true << QStringLiteral("not-an-address") << orvessa::test::testPassword()
                                    << QStringLiteral("invalid-email");
}

void CloudAuthTest::failuresCarryTheServiceCodes() {
  QFETCH(bool, create);
  QFETCH(QString, email);
  QFETCH(QString, password);
  QFETCH(QString, code);
  // Substituting here is needed because _takenEmail is only known after initTestCase.
  if (email.isEmpty()) email = _takenEmail;
  const QString failure = create ? orvessa::test::failureOf(auth().createUserWithEmailAndPassword(email, password))
                                 : orvessa::test::failureOf(auth().signInWithEmailAndPassword(email, password));
  QCOMPARE(failure, code);
  // A failed call leaves nobody signed in; cleanup signed out before each case.
  QVERIFY(!auth().currentUser().has_value());
}

void CloudAuthTest::repeatedWrongPasswordsAreTooManyRequests() {
  // The emulator has no such limit, so this case runs only against localcloud.
  if (!_localcloud) QSKIP("the limit on wrong passwords is localcloud's");
  const QString email = orvessa::test::uniqueEmail("guessed");
  await(auth().createUserWithEmailAndPassword(email, orvessa::test::testPassword()));
  await(auth().signOut());
  QStringList failures;
  // Twelve wrong guesses are made. Only the first answer (wrong-password) and the last
  // (too-many-requests) are checked; the answers between may be either.
  for (int i = 0; i < 12; ++i)
    failures.append(
        orvessa::test::failureOf(auth().signInWithEmailAndPassword(email, QStringLiteral("guess%1").arg(i))));
  QCOMPARE(failures.first(), QStringLiteral("wrong-password"));
  QCOMPARE(failures.last(), QStringLiteral("too-many-requests"));
  QVERIFY(!auth().currentUser().has_value());
}

void CloudAuthTest::displayNameIsSetAndKept() {
  const QString email = orvessa::test::uniqueEmail("named");
  await(auth().createUserWithEmailAndPassword(email, orvessa::test::testPassword()));
  // The name includes a character outside Latin-1, so it must survive the round trip in UTF-8.
  const QString name = QStringLiteral("Ada Lovelace \u05e9");
  await(auth().updateDisplayName(name));
  QCOMPARE(auth().currentUser()->displayName, name);

  await(auth().signOut());
  const auto again = await(auth().signInWithEmailAndPassword(email, orvessa::test::testPassword()));
  // The name comes back after a new sign-in, so the peer stored it.
  QCOMPARE(again.user->displayName, name);
}

void CloudAuthTest::googleCredentialSignsIn() {
  const QString email = orvessa::test::uniqueEmail("google");
  const QString picture = QStringLiteral("https://example.com/p.png");
  const QString idToken =
      googleIdToken(QStringLiteral("1098765%1").arg(email.size()), email, QStringLiteral("Grace Hopper"), picture);
  const auto first = await(auth().signInWithGoogleCredential(idToken, QStringLiteral("access-token")));
  QVERIFY(first.user.has_value());
  QVERIFY(first.isNewUser);
  QCOMPARE(first.user->email, email);
  QCOMPARE(first.user->displayName, QStringLiteral("Grace Hopper"));
  QCOMPARE(first.user->photoUrl, picture);
  QVERIFY(std::any_of(first.user->providerData.cbegin(), first.user->providerData.cend(),
                      [](const tavrel::UserInfo& info) { return info.providerId == QLatin1String("google.com"); }));

  await(auth().signOut());
  // The same ID token without an access token finds the account made by the first sign-in.
  const auto second = await(auth().signInWithGoogleCredential(idToken, QString()));
  QVERIFY(!second.isNewUser);
  QCOMPARE(second.user->uid, first.user->uid);
}

void CloudAuthTest::noAnswerIsANetworkFailure_data() {
  QTest::addColumn<bool>("silent");
  // With nobody listening, the connection is refused.
  QTest::addRow("nobody listens") << false;
  // Here the connection is accepted but no answer ever comes, so only the time limit ends the
  // request.
  QTest::addRow("listener never answers") << true;
}

void CloudAuthTest::noAnswerIsANetworkFailure() {
  QFETCH(bool, silent);
  QTcpServer silentPeer;
  // The port was free a moment ago and nothing listens on it, which gives the refused-connection
  // case.
  quint16 port = orvessa::test::freePort();
  if (silent) {
    // Connections are accepted by the system and then left without an answer.
    QVERIFY(silentPeer.listen(QHostAddress::LocalHost, 0));
    port = silentPeer.serverPort();
    // 300 ms keeps the silent case short, and cleanup sets the limit back to 30 s.
    tavrel::cloud::setRequestTimeLimit(std::chrono::milliseconds(300));
  }
  const QString host = QStringLiteral("127.0.0.1:%1").arg(port);
  // The hosts are changed after the session started, and the sign-in goes to this new address.
  orvessa::test::pointAt(host, host);
  QCOMPARE(orvessa::test::failureOf(auth().signInWithEmailAndPassword(_takenEmail, orvessa::test::testPassword())),
           QStringLiteral("network-request-failed"));
  // The failed sign-in leaves nobody signed in.
  QVERIFY(!auth().currentUser().has_value());
}

QTEST_MAIN(CloudAuthTest)
#include "tst_cloud_auth.moc"
