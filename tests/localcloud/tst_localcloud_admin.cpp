// Who is the administrator: only the exact configured address, verified. Every spelling and
// claim of it goes through the real localcloud program and through firestore.rules, the rules a
// real cloud project gets, and both must agree.

#include <QJsonDocument>
#include <QTest>

#include "rest_client.h"
#include "rules_file.h"
#include "support/localcloud_fixture.h"

using namespace orvessa::test;

namespace {

// request.auth as the hosted rules see it for an ID token.
QJsonObject authOf(const QString& idToken) {
  const QJsonObject claims = jwtClaims(idToken);
  return {{QStringLiteral("uid"), claims.value(QStringLiteral("sub"))}, {QStringLiteral("token"), claims}};
}

}  // namespace

class TestLocalcloudAdmin : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(_rules.load(qEnvironmentVariable("ORVESSA_SOURCE_DIR") + QStringLiteral("/localcloud/firestore.rules")));
  }

  void administratorIsTheVerifiedExactAddress_data() {
    QTest::addColumn<bool>("google");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QJsonValue>("verified");
    QTest::addColumn<QString>("refusal");  // empty: the sign-in succeeds
    QTest::addColumn<bool>("admin");
    const QString admin = QStringLiteral("admin@orvessa.local");
    const QString invalid = QStringLiteral("INVALID_EMAIL");
    QTest::addRow("Google, verified") << true << admin << QJsonValue(true) << QString() << true;
    QTest::addRow("Google, verified as a text")
        << true << admin << QJsonValue(QStringLiteral("true")) << QString() << true;
    QTest::addRow("Google, unverified") << true << admin << QJsonValue(false) << QString() << false;
    QTest::addRow("Google, no verified claim")
        << true << admin << QJsonValue(QJsonValue::Undefined) << QString() << false;
    QTest::addRow("Google, upper case, verified")
        << true << QStringLiteral("ADMIN@Orvessa.Local") << QJsonValue(true) << QString() << true;
    QTest::addRow("Google, upper case, unverified")
        << true << QStringLiteral("Admin@orvessa.local") << QJsonValue(false) << QString() << false;
    QTest::addRow("Google, trailing blank, unverified")
        << true << admin + QLatin1Char(' ') << QJsonValue(false) << invalid << false;
    QTest::addRow("Google, trailing blank, verified")
        << true << admin + QLatin1Char(' ') << QJsonValue(true) << invalid << false;
    QTest::addRow("Google, leading blank") << true << QLatin1Char(' ') + admin << QJsonValue(true) << invalid << false;
    QTest::addRow("Google, trailing newline")
        << true << admin + QLatin1Char('\n') << QJsonValue(true) << invalid << false;
    QTest::addRow("Google, no-break space") << true << admin + QChar(0x00a0) << QJsonValue(true) << invalid << false;
    QTest::addRow("Google, line separator") << true << admin + QChar(0x2028) << QJsonValue(true) << invalid << false;
    QTest::addRow("Google, zero-width space") << true << QChar(0x200b) + admin << QJsonValue(true) << invalid << false;
    QTest::addRow("Google, tab inside") << true << QStringLiteral("admin@orvessa\t.local") << QJsonValue(true)
                                        << invalid << false;
    QTest::addRow("Google, another address")
        << true << QStringLiteral("admin@orvessa.locals") << QJsonValue(true) << QString() << false;
    // localcloud verifies no addresses, so a password account never proves one.
    QTest::addRow("password, the address") << false << admin << QJsonValue(false) << QString() << false;
    QTest::addRow("password, upper case") << false << admin.toUpper() << QJsonValue(false) << QString() << false;
    QTest::addRow("password, trailing blank")
        << false << admin + QLatin1Char(' ') << QJsonValue(false) << invalid << false;
    QTest::addRow("password, trailing newline")
        << false << admin + QLatin1Char('\n') << QJsonValue(false) << invalid << false;
  }

  void administratorIsTheVerifiedExactAddress() {
    QFETCH(bool, google);
    QFETCH(QString, email);
    QFETCH(QJsonValue, verified);
    QFETCH(QString, refusal);
    QFETCH(bool, admin);
    LocalcloudFixture cloud;
    QVERIFY2(cloud.start(), qPrintable(cloud.errorString()));
    QCOMPARE(cloud.adminEmail(), QStringLiteral("admin@orvessa.local"));
    RestClient rest(cloud);

    RestReply signIn;
    if (google) {
      QJsonObject claims{{QStringLiteral("sub"), QStringLiteral("g-1")}, {QStringLiteral("email"), email}};
      if (!verified.isUndefined()) claims.insert(QStringLiteral("email_verified"), verified);
      signIn = rest.identity(QStringLiteral("accounts:signInWithIdp"), googleSignInBody(unsignedJwt(claims)));
    } else {
      signIn =
          rest.identity(QStringLiteral("accounts:signUp"), {{QStringLiteral("email"), email},
                                                            {QStringLiteral("password"), QStringLiteral("secret12")},
                                                            {QStringLiteral("returnSecureToken"), true}});
    }
    if (!refusal.isEmpty()) {
      QCOMPARE(signIn.status, 400);
      QCOMPARE(signIn.errorMessage(), refusal);
      QVERIFY(!signIn.json.contains(QStringLiteral("idToken")));
      return;
    }
    QCOMPARE(signIn.status, 200);
    const QString idToken = signIn.json.value(QStringLiteral("idToken")).toString();
    QVERIFY(!idToken.isEmpty());

    // No code record exists yet: the administrator is told so, anybody else is refused.
    const RestReply totp = rest.getDocument(QStringLiteral("admin/totp"), idToken);
    QCOMPARE(totp.status, admin ? 404 : 403);
    const RestReply users = rest.listDocuments(QStringLiteral("users"), idToken);
    QCOMPARE(users.status, admin ? 200 : 403);

    // The rules of a real project decide the same for the token localcloud issued.
    QCOMPARE(_rules.call(QStringLiteral("isAdmin"), authOf(idToken)), std::optional<bool>(admin));
  }

  // The rules of a real project on the claims a caller could bring: no spelling but the exact
  // one, and no unverified claim, makes an administrator.
  void rulesFileRefusesOtherSpellings_data() {
    QTest::addColumn<QJsonObject>("token");
    QTest::addColumn<bool>("admin");
    const QString admin = QStringLiteral("admin@orvessa.local");
    const auto token = [](const QJsonValue& email, const QJsonValue& verified, const QString& provider) {
      QJsonObject t{{QStringLiteral("sub"), QStringLiteral("u")},
                    {QStringLiteral("firebase"), QJsonObject{{QStringLiteral("sign_in_provider"), provider}}}};
      if (!email.isUndefined()) t.insert(QStringLiteral("email"), email);
      if (!verified.isUndefined()) t.insert(QStringLiteral("email_verified"), verified);
      return t;
    };
    const QString google = QStringLiteral("google.com");
    const QString password = QStringLiteral("password");
    QTest::addRow("exact, verified") << token(admin, true, password) << true;
    QTest::addRow("exact, Google, verified") << token(admin, true, google) << true;
    QTest::addRow("exact, Google, unverified") << token(admin, false, google) << false;
    QTest::addRow("exact, unverified") << token(admin, false, password) << false;
    QTest::addRow("exact, no verified claim") << token(admin, QJsonValue::Undefined, google) << false;
    QTest::addRow("verified as a text") << token(admin, QStringLiteral("true"), google) << false;
    QTest::addRow("upper case") << token(admin.toUpper(), true, google) << false;
    QTest::addRow("trailing blank") << token(admin + QLatin1Char(' '), true, google) << false;
    QTest::addRow("trailing newline") << token(admin + QLatin1Char('\n'), true, google) << false;
    QTest::addRow("no address") << token(QJsonValue::Undefined, true, google) << false;
    QTest::addRow("address a number") << token(7, true, google) << false;
  }

  void rulesFileRefusesOtherSpellings() {
    QFETCH(QJsonObject, token);
    QFETCH(bool, admin);
    const QJsonObject auth{{QStringLiteral("uid"), QStringLiteral("u")}, {QStringLiteral("token"), token}};
    QCOMPARE(_rules.call(QStringLiteral("isAdmin"), auth).value_or(false), admin);
    QCOMPARE(_rules.call(QStringLiteral("isAdmin"), QJsonValue::Null).value_or(false), false);
  }

  // Unsigned Google credentials are taken only when localcloud was told to take them, and its
  // start-up line says which way it runs.
  void unsignedGoogleTokensNeedTheOption_data() {
    QTest::addColumn<bool>("accept");
    QTest::addRow("option given") << true;
    QTest::addRow("no option") << false;
  }

  void unsignedGoogleTokensNeedTheOption() {
    QFETCH(bool, accept);
    LocalcloudFixture::Options options;
    options.acceptUnsignedGoogleTokens = accept;
    LocalcloudFixture cloud(options);
    QVERIFY2(cloud.start(), qPrintable(cloud.errorString()));
    QCOMPARE(cloud.startupLine().contains(QStringLiteral("Google ID tokens are taken unsigned")), accept);
    RestClient rest(cloud);
    const RestReply reply =
        rest.identity(QStringLiteral("accounts:signInWithIdp"),
                      googleSignInBody(unsignedJwt({{QStringLiteral("sub"), QStringLiteral("g-2")},
                                                    {QStringLiteral("email"), QStringLiteral("admin@orvessa.local")},
                                                    {QStringLiteral("email_verified"), true}})));
    if (accept) {
      QCOMPARE(reply.status, 200);
      return;
    }
    QCOMPARE(reply.status, 400);
    QVERIFY2(reply.errorMessage().startsWith(QStringLiteral("INVALID_IDP_RESPONSE")), qPrintable(reply.errorMessage()));
    QVERIFY(!reply.json.contains(QStringLiteral("idToken")));
  }

 private:
  RulesFile _rules;
};

QTEST_GUILESS_MAIN(TestLocalcloudAdmin)
#include "tst_localcloud_admin.moc"
