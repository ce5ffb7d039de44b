// Sign-up, sign-in, Google credentials, profile updates and token refresh against the real
// localcloud program.

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

#include "rest_client.h"
#include "support/localcloud_fixture.h"

using namespace orvessa::test;

namespace {

// Collects the providerId of each entry in the user's providerUserInfo array, in array order. A
// missing or non-array value yields an empty list. Comparing the result with a one-element list
// therefore checks that there is exactly one provider, not just that one is present.
QStringList providerIds(const QJsonObject& user) {
  QStringList ids;
  for (const QJsonValue& entry : user.value(QStringLiteral("providerUserInfo")).toArray())
    ids.append(entry.toObject().value(QStringLiteral("providerId")).toString());
  return ids;
}

}  // namespace

// QTest runs the private slots in declaration order against one shared localcloud. Some slots keep
// state across their own data rows in the fields below, so those slots rely on their rows running
// in the order they were added.
class TestLocalcloudIdentity : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Starts a single server for every slot and fails the whole run if it cannot start. It then
  // opens a session for an unrelated account now, so sessionsAreBounded can later prove that
  // ending one account's sessions leaves this session alive.
  void initTestCase() {
    QVERIFY2(_cloud.start(), qPrintable(_cloud.errorString()));
    _rest = std::make_unique<RestClient>(_cloud);
    _otherSession =
        _rest->signUp(QStringLiteral("other.session@example.com")).value(QStringLiteral("refreshToken")).toString();
  }

  // Signs up through the raw identity call rather than the signUp helper, so every field of the
  // reply can be checked.
  void signUpGivesWorkingTokens() {
    const RestReply reply = _rest->identity(QStringLiteral("accounts:signUp"),
                                            {{QStringLiteral("email"), QStringLiteral("New.User@Example.com")},
                                             {QStringLiteral("password"), QStringLiteral("secret12")},
                                             {QStringLiteral("returnSecureToken"), true}});
    QCOMPARE(reply.status, 200);
    const QString uid = reply.json.value(QStringLiteral("localId")).toString();
    QVERIFY(!uid.isEmpty());
    // The address was sent in mixed case and comes back lower-cased, so stored addresses are
    // normalised.
    QCOMPARE(reply.json.value(QStringLiteral("email")).toString(), QStringLiteral("new.user@example.com"));
    QCOMPARE(reply.json.value(QStringLiteral("expiresIn")).toString(), QStringLiteral("3600"));
    QVERIFY(!reply.json.value(QStringLiteral("refreshToken")).toString().isEmpty());

    // jwtClaims reads the token's payload, so the checks below are on what the server signed, not
    // on the reply's other fields.
    const QJsonObject claims = jwtClaims(reply.json.value(QStringLiteral("idToken")).toString());
    QCOMPARE(claims.value(QStringLiteral("user_id")).toString(), uid);
    QCOMPARE(claims.value(QStringLiteral("sub")).toString(), uid);
    QCOMPARE(claims.value(QStringLiteral("email")).toString(), QStringLiteral("new.user@example.com"));
    QCOMPARE(claims.value(QStringLiteral("aud")).toString(), _cloud.projectId());
    QCOMPARE(claims.value(QStringLiteral("firebase")).toObject().value(QStringLiteral("sign_in_provider")).toString(),
             QStringLiteral("password"));
    // The token's lifetime (exp minus iat) must equal the expiresIn of 3600 seconds reported
    // beside it.
    QCOMPARE(claims.value(QStringLiteral("exp")).toInteger() - claims.value(QStringLiteral("iat")).toInteger(), 3600);
    QVERIFY(claims.value(QStringLiteral("auth_time")).toInteger() > 0);

    // The token opens the account's own document.
    const RestReply read =
        _rest->getDocument(QStringLiteral("users/") + uid, reply.json.value(QStringLiteral("idToken")).toString());
    // A 404 NOT_FOUND rather than 401 or 403 shows that the token was accepted and allowed to read
    // its own path; the document is simply absent because nothing has written it.
    QCOMPARE(read.status, 404);
    QCOMPARE(read.errorStatus(), QStringLiteral("NOT_FOUND"));
  }

  // Each row is a sign-up body and the exact error message expected.
  void signUpRefusals_data() {
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<QString>("message");
    // Passing Undefined leaves the key out entirely, so the "no e-mail" and "no password" rows
    // test a missing key rather than an empty string.
    const auto body = [](const QJsonValue& email, const QJsonValue& password) {
      QJsonObject b{{QStringLiteral("returnSecureToken"), true}};
      if (!email.isUndefined()) b.insert(QStringLiteral("email"), email);
      if (!password.isUndefined()) b.insert(QStringLiteral("password"), password);
      return b;
    };
    QTest::addRow("taken, other case") << body(QStringLiteral("TAKEN@example.com"), QStringLiteral("secret12"))
                                       << QStringLiteral("EMAIL_EXISTS");
    QTest::addRow("not an address") << body(QStringLiteral("nobody"), QStringLiteral("secret12"))
                                    << QStringLiteral("INVALID_EMAIL");
    // A single leading space is enough to make the address invalid; it is not trimmed.
    QTest::addRow("leading blank") << body(QStringLiteral(" p0@example.com"), QStringLiteral("secret12"))
                                   << QStringLiteral("INVALID_EMAIL");
    QTest::addRow("no e-mail") << body(QJsonValue::Undefined, QStringLiteral("secret12"))
                               << QStringLiteral("MISSING_EMAIL");
    QTest::addRow("no password") << body(QStringLiteral("p1@example.com"), QJsonValue::Undefined)
                                 << QStringLiteral("MISSING_PASSWORD");
    QTest::addRow("five characters") << body(QStringLiteral("p2@example.com"), QStringLiteral("12345"))
                                     << QStringLiteral("WEAK_PASSWORD : Password should be at least 6 characters");
    // Values of the wrong JSON type are refused with a payload message naming the field, not with
    // an identity error code.
    QTest::addRow("e-mail a number") << body(42, QStringLiteral("secret12"))
                                     << QStringLiteral("Invalid JSON payload received. Invalid value at 'email'.");
    QTest::addRow("password a list") << body(QStringLiteral("p3@example.com"), QJsonArray{1})
                                     << QStringLiteral("Invalid JSON payload received. Invalid value at 'password'.");
  }

  void signUpRefusals() {
    QFETCH(QJsonObject, body);
    QFETCH(QString, message);
    // The taken account is created only on the first row to run, and the flag stops later rows
    // from signing it up again, since a second sign-up of the same address is refused.
    if (!_takenCreated) {
      QVERIFY(!_rest->signUp(QStringLiteral("taken@example.com")).isEmpty());
      _takenCreated = true;
    }
    const RestReply reply = _rest->identity(QStringLiteral("accounts:signUp"), body);
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.errorMessage(), message);
    // Nothing was created: the address cannot sign in.
    const QString email = body.value(QStringLiteral("email")).toString();
    // Only bodies whose e-mail string begins with 'p' are checked here: p1, p2 and p3. The
    // leading-blank row begins with a space, the number row's toString() is empty, and the taken
    // address really exists.
    if (email.startsWith(QLatin1Char('p'))) {
      const RestReply signIn =
          _rest->identity(QStringLiteral("accounts:signInWithPassword"),
                          {{QStringLiteral("email"), email}, {QStringLiteral("password"), QStringLiteral("secret12")}});
      // The sign-in uses a valid password, so EMAIL_NOT_FOUND can only mean that no account was
      // created by the refused sign-up.
      QCOMPARE(signIn.errorMessage(), QStringLiteral("EMAIL_NOT_FOUND"));
    }
  }

  // An empty message marks the row that must succeed.
  void signInWithPassword_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    // Signs in with a mixed-case address against an account created in lower case. Together with
    // the "password of other case" row, this shows that addresses match case-insensitively and
    // passwords do not.
    QTest::addRow("right") << QStringLiteral("Sign.In@example.com") << QStringLiteral("right-pass") << QString();
    QTest::addRow("wrong password") << QStringLiteral("sign.in@example.com") << QStringLiteral("wrong-pass")
                                    << QStringLiteral("INVALID_PASSWORD");
    QTest::addRow("password of other case")
        << QStringLiteral("sign.in@example.com") << QStringLiteral("RIGHT-PASS") << QStringLiteral("INVALID_PASSWORD");
    QTest::addRow("unknown address") << QStringLiteral("nobody@example.com") << QStringLiteral("right-pass")
                                     << QStringLiteral("EMAIL_NOT_FOUND");
  }

  void signInWithPassword() {
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, message);
    // The account is created on the first row only. Its uid lets the successful row prove that
    // sign-in returns this same account.
    if (_signInUid.isEmpty()) {
      _signInUid = _rest->signUp(QStringLiteral("sign.in@example.com"), QStringLiteral("right-pass"))
                       .value(QStringLiteral("localId"))
                       .toString();
      QVERIFY(!_signInUid.isEmpty());
    }
    const RestReply reply =
        _rest->identity(QStringLiteral("accounts:signInWithPassword"), {{QStringLiteral("email"), email},
                                                                        {QStringLiteral("password"), password},
                                                                        {QStringLiteral("returnSecureToken"), true}});
    if (message.isEmpty()) {
      QCOMPARE(reply.status, 200);
      QCOMPARE(reply.json.value(QStringLiteral("localId")).toString(), _signInUid);
      QCOMPARE(reply.json.value(QStringLiteral("registered")).toBool(), true);
      QVERIFY(!reply.json.value(QStringLiteral("idToken")).toString().isEmpty());
    } else {
      QCOMPARE(reply.status, 400);
      QCOMPARE(reply.errorMessage(), message);
      // A refused sign-in must not leak a token alongside the error.
      QVERIFY(!reply.json.contains(QStringLiteral("idToken")));
    }
  }

  void updateAndLookup() {
    const QJsonObject account = _rest->signUp(QStringLiteral("named@example.com"));
    const QString idToken = account.value(QStringLiteral("idToken")).toString();
    // Sets only the display name, using the token from sign-up, and asks for a new token in the
    // reply.
    const RestReply updated = _rest->identity(QStringLiteral("accounts:update"),
                                              {{QStringLiteral("idToken"), idToken},
                                               {QStringLiteral("displayName"), QStringLiteral("Nadia Haddad")},
                                               {QStringLiteral("returnSecureToken"), true}});
    QCOMPARE(updated.status, 200);
    QCOMPARE(updated.json.value(QStringLiteral("displayName")).toString(), QStringLiteral("Nadia Haddad"));
    // Changing the profile must not add or drop providers; the password provider stays the only
    // one.
    QCOMPARE(providerIds(updated.json), QStringList{QStringLiteral("password")});
    // The reissued token already carries the new name as its name claim.
    QCOMPARE(
        jwtClaims(updated.json.value(QStringLiteral("idToken")).toString()).value(QStringLiteral("name")).toString(),
        QStringLiteral("Nadia Haddad"));

    // Uses the token issued before the update, so a profile change does not invalidate earlier
    // tokens.
    const RestReply looked = _rest->identity(QStringLiteral("accounts:lookup"), {{QStringLiteral("idToken"), idToken}});
    QCOMPARE(looked.status, 200);
    const QJsonObject user = looked.json.value(QStringLiteral("users")).toArray().first().toObject();
    QCOMPARE(user.value(QStringLiteral("localId")).toString(), account.value(QStringLiteral("localId")).toString());
    QCOMPARE(user.value(QStringLiteral("email")).toString(), QStringLiteral("named@example.com"));
    QCOMPARE(user.value(QStringLiteral("displayName")).toString(), QStringLiteral("Nadia Haddad"));
    QCOMPARE(providerIds(user), QStringList{QStringLiteral("password")});
    bool ok = false;
    // createdAt arrives as a decimal string of milliseconds since the epoch; ok catches a missing
    // or non-numeric value, which toLongLong would otherwise turn into 0.
    const qint64 created = user.value(QStringLiteral("createdAt")).toString().toLongLong(&ok);
    QVERIFY(ok);
    // Allows ten minutes (600,000 ms) either way between the server's clock and the test's, enough
    // to tolerate skew while still rejecting values in seconds or zero.
    QVERIFY(qAbs(created - QDateTime::currentMSecsSinceEpoch()) < 10 * 60 * 1000);
    QVERIFY(user.value(QStringLiteral("lastLoginAt")).toString().toLongLong() >= created);

    // Changing the address or password is not served; it must not report success.
    const RestReply refused = _rest->identity(
        QStringLiteral("accounts:update"),
        {{QStringLiteral("idToken"), idToken}, {QStringLiteral("password"), QStringLiteral("another1")}});
    QCOMPARE(refused.status, 400);
    // Only the prefix is checked, so the server may add detail after the code.
    QVERIFY(refused.errorMessage().startsWith(QStringLiteral("OPERATION_NOT_ALLOWED")));
  }

  // Covers three cases: the key absent, a string shaped like a JWT that cannot be parsed, and a
  // well-formed token with plausible claims but no valid signature.
  void badIdTokens_data() {
    QTest::addColumn<QJsonValue>("idToken");
    QTest::addColumn<QString>("message");
    QTest::addRow("missing") << QJsonValue(QJsonValue::Undefined) << QStringLiteral("MISSING_ID_TOKEN");
    QTest::addRow("garbage") << QJsonValue(QStringLiteral("abc.def.ghi")) << QStringLiteral("INVALID_ID_TOKEN");
    QTest::addRow("unsigned") << QJsonValue(unsignedJwt({{QStringLiteral("sub"), QStringLiteral("x")},
                                                         {QStringLiteral("aud"), QStringLiteral("demo-orvessa")}}))
                              << QStringLiteral("INVALID_ID_TOKEN");
  }

  void badIdTokens() {
    QFETCH(QJsonValue, idToken);
    QFETCH(QString, message);
    QJsonObject body;
    if (!idToken.isUndefined()) body.insert(QStringLiteral("idToken"), idToken);
    // Both calls that take an ID token must refuse each bad token with the same status and
    // message; the same body is sent to both.
    for (const QString& call : {QStringLiteral("accounts:lookup"), QStringLiteral("accounts:update")}) {
      const RestReply reply = _rest->identity(call, body);
      QCOMPARE(reply.status, 400);
      QCOMPARE(reply.errorMessage(), message);
    }
  }

  void refreshGivesNewIdToken() {
    const QJsonObject account = _rest->signUp(QStringLiteral("refresh@example.com"));
    const QString uid = account.value(QStringLiteral("localId")).toString();
    const RestReply reply = _rest->refresh(account.value(QStringLiteral("refreshToken")).toString());
    QCOMPARE(reply.status, 200);
    // The refresh reply uses snake_case names (user_id, expires_in, id_token), unlike the
    // camelCase of the identity calls.
    QCOMPARE(reply.json.value(QStringLiteral("user_id")).toString(), uid);
    QCOMPARE(reply.json.value(QStringLiteral("expires_in")).toString(), QStringLiteral("3600"));
    // The refresh token comes back unchanged rather than being rotated, so the caller can keep
    // using the one it has.
    QCOMPARE(reply.json.value(QStringLiteral("refresh_token")).toString(),
             account.value(QStringLiteral("refreshToken")).toString());
    const QString idToken = reply.json.value(QStringLiteral("id_token")).toString();
    const QJsonObject claims = jwtClaims(idToken);
    QCOMPARE(claims.value(QStringLiteral("sub")).toString(), uid);
    // auth_time is carried over from the original sign-in, so a refresh is not counted as a new
    // sign-in.
    QCOMPARE(claims.value(QStringLiteral("auth_time")),
             jwtClaims(account.value(QStringLiteral("idToken")).toString()).value(QStringLiteral("auth_time")));
    const RestReply lookup = _rest->identity(QStringLiteral("accounts:lookup"), {{QStringLiteral("idToken"), idToken}});
    QCOMPARE(lookup.status, 200);

    // An unknown refresh token is refused with 400 and a specific message, not with 401.
    const RestReply bad = _rest->refresh(QStringLiteral("not-a-token"));
    QCOMPARE(bad.status, 400);
    QCOMPARE(bad.errorMessage(), QStringLiteral("INVALID_REFRESH_TOKEN"));
  }

  // The server must accept a Google credential either as an unsigned JWT or as the bare JSON
  // claims.
  void googleCredential_data() {
    QTest::addColumn<bool>("asJwt");
    QTest::addRow("unsigned JWT") << true;
    QTest::addRow("JSON object") << false;
  }

  void googleCredential() {
    QFETCH(bool, asJwt);
    // Each row uses its own sub and address, so each row creates a fresh account and its isNewUser
    // check does not depend on the other row.
    const QString sub = asJwt ? QStringLiteral("g-jwt") : QStringLiteral("g-json");
    const QJsonObject claims{{QStringLiteral("sub"), sub},
                             {QStringLiteral("email"), sub + QStringLiteral("@gmail.example")},
                             {QStringLiteral("name"), QStringLiteral("Gil Person")},
                             {QStringLiteral("picture"), QStringLiteral("https://photos.example/g.png")},
                             {QStringLiteral("email_verified"), true}};
    const QString credential =
        asJwt ? unsignedJwt(claims) : QString::fromUtf8(QJsonDocument(claims).toJson(QJsonDocument::Compact));

    const RestReply first = _rest->identity(QStringLiteral("accounts:signInWithIdp"), googleSignInBody(credential));
    QCOMPARE(first.status, 200);
    // The first sign-in with this credential creates the account and fills the profile from the
    // credential's claims.
    QCOMPARE(first.json.value(QStringLiteral("isNewUser")).toBool(), true);
    QCOMPARE(first.json.value(QStringLiteral("email")).toString(), sub + QStringLiteral("@gmail.example"));
    QCOMPARE(first.json.value(QStringLiteral("displayName")).toString(), QStringLiteral("Gil Person"));
    QCOMPARE(first.json.value(QStringLiteral("photoUrl")).toString(), QStringLiteral("https://photos.example/g.png"));
    const QString uid = first.json.value(QStringLiteral("localId")).toString();
    const QString idToken = first.json.value(QStringLiteral("idToken")).toString();
    QCOMPARE(jwtClaims(idToken)
                 .value(QStringLiteral("firebase"))
                 .toObject()
                 .value(QStringLiteral("sign_in_provider"))
                 .toString(),
             QStringLiteral("google.com"));

    // Signing in again with the same credential must reach the same account and report that it is
    // not new.
    const RestReply again = _rest->identity(QStringLiteral("accounts:signInWithIdp"), googleSignInBody(credential));
    QCOMPARE(again.json.value(QStringLiteral("localId")).toString(), uid);
    QCOMPARE(again.json.value(QStringLiteral("isNewUser")).toBool(), false);

    const RestReply lookup = _rest->identity(QStringLiteral("accounts:lookup"), {{QStringLiteral("idToken"), idToken}});
    const QJsonObject user = lookup.json.value(QStringLiteral("users")).toArray().first().toObject();
    QCOMPARE(providerIds(user), QStringList{QStringLiteral("google.com")});
    QCOMPARE(user.value(QStringLiteral("providerUserInfo"))
                 .toArray()
                 .first()
                 .toObject()
                 .value(QStringLiteral("rawId"))
                 .toString(),
             sub);
  }

  void googleCredentialForPasswordAccount() {
    const QJsonObject account = _rest->signUp(QStringLiteral("both@example.com"), QStringLiteral("their-pass"));
    const QString uid = account.value(QStringLiteral("localId")).toString();
    // The two credentials differ in sub as well as in email_verified. Both give the sign-up
    // address in a different case, so the match to the password account is made by address,
    // case-insensitively.
    const auto credential = [](bool verified) {
      return unsignedJwt({{QStringLiteral("sub"), verified ? QStringLiteral("g-both") : QStringLiteral("g-other")},
                          {QStringLiteral("email"), QStringLiteral("Both@example.com")},
                          {QStringLiteral("name"), QStringLiteral("Real Owner")},
                          {QStringLiteral("email_verified"), verified}});
    };
    // An unverified address does not take over the account that owns it.
    const RestReply unverified =
        _rest->identity(QStringLiteral("accounts:signInWithIdp"), googleSignInBody(credential(false)));
    // The unverified attempt still answers 200, but asks for confirmation and issues no token. The
    // password session's refresh token keeps working afterwards.
    QCOMPARE(unverified.status, 200);
    QCOMPARE(unverified.json.value(QStringLiteral("needConfirmation")).toBool(), true);
    QVERIFY(!unverified.json.contains(QStringLiteral("idToken")));
    QCOMPARE(_rest->refresh(account.value(QStringLiteral("refreshToken")).toString()).status, 200);

    // A verified one proves the address: the account becomes the Google account's, and the
    // password set while the address was unproven no longer opens it.
    const RestReply verified =
        _rest->identity(QStringLiteral("accounts:signInWithIdp"), googleSignInBody(credential(true)));
    // The verified sign-in lands on the existing password account's uid instead of creating a new
    // account.
    QCOMPARE(verified.status, 200);
    QCOMPARE(verified.json.value(QStringLiteral("localId")).toString(), uid);
    QCOMPARE(verified.json.value(QStringLiteral("isNewUser")).toBool(), false);
    const RestReply lookup =
        _rest->identity(QStringLiteral("accounts:lookup"),
                        {{QStringLiteral("idToken"), verified.json.value(QStringLiteral("idToken"))}});
    const QJsonObject user = lookup.json.value(QStringLiteral("users")).toArray().first().toObject();
    // The password provider has been removed, not merely joined by Google, and the profile now
    // takes its name and verified flag from the credential.
    QCOMPARE(providerIds(user), QStringList{QStringLiteral("google.com")});
    QCOMPARE(user.value(QStringLiteral("displayName")).toString(), QStringLiteral("Real Owner"));
    QCOMPARE(user.value(QStringLiteral("emailVerified")).toBool(), true);
    const RestReply password = _rest->identity(QStringLiteral("accounts:signInWithPassword"),
                                               {{QStringLiteral("email"), QStringLiteral("both@example.com")},
                                                {QStringLiteral("password"), QStringLiteral("their-pass")}});
    // Both parts of the old password access are gone: the password no longer signs in, and the old
    // session's refresh token is refused.
    QCOMPARE(password.errorMessage(), QStringLiteral("INVALID_PASSWORD"));
    QCOMPARE(_rest->refresh(account.value(QStringLiteral("refreshToken")).toString()).errorMessage(),
             QStringLiteral("INVALID_REFRESH_TOKEN"));

    // The ID token of the password session ends with it, before it would expire; the Google
    // session's token, issued in the same second, goes on.
    const QString oldToken = account.value(QStringLiteral("idToken")).toString();
    const QString path = QStringLiteral("users/") + uid;
    // One update write on the account's own document, used below both to show that the old token
    // is refused and that the new one is accepted.
    const QJsonObject write{{QStringLiteral("writes"),
                             QJsonArray{_rest->updateWrite(
                                 path, stringFields({{QStringLiteral("name"), QStringLiteral("Mallory")}}), nullptr)}}};
    const RestReply stale = _rest->commit(write, oldToken);
    // The old ID token is still within its 3600 seconds, so these refusals come from revocation,
    // not from expiry. Firestore-style calls answer 401 UNAUTHENTICATED, while the identity lookup
    // reports TOKEN_EXPIRED.
    QCOMPARE(stale.status, 401);
    QCOMPARE(stale.errorStatus(), QStringLiteral("UNAUTHENTICATED"));
    QCOMPARE(_rest->getDocument(path, oldToken).status, 401);
    QCOMPARE(_rest->identity(QStringLiteral("accounts:lookup"), {{QStringLiteral("idToken"), oldToken}}).errorMessage(),
             QStringLiteral("TOKEN_EXPIRED"));
    const QString googleToken = verified.json.value(QStringLiteral("idToken")).toString();
    // The Google token may be issued in the same second as the revocation, so revocation cannot be
    // decided by comparing issue times in whole seconds alone.
    QCOMPARE(_rest->commit(write, googleToken).status, 200);
    const RestReply refreshed = _rest->refresh(verified.json.value(QStringLiteral("refreshToken")).toString());
    QCOMPARE(refreshed.status, 200);
    // A 200 here, rather than 404, shows both that the refreshed token is accepted and that the
    // commit made with the Google token was stored.
    QCOMPARE(_rest->getDocument(path, refreshed.json.value(QStringLiteral("id_token")).toString()).status, 200);
  }

  // Every sign-in is a session with its own refresh token; an account's sessions are bounded,
  // the oldest ending first.
  void sessionsAreBounded() {
    // The sign-up plus 60 password sign-ins open 61 sessions for one account. The test asserts
    // only that the first of them has ended and the last has not, so any bound below 61 passes.
    const QString email = QStringLiteral("sessions@example.com");
    const QString first = _rest->signUp(email).value(QStringLiteral("refreshToken")).toString();
    QString last;
    for (int i = 0; i < 60; ++i) {
      last = _rest
                 ->identity(QStringLiteral("accounts:signInWithPassword"),
                            {{QStringLiteral("email"), email},
                             {QStringLiteral("password"), QStringLiteral("secret12")},
                             {QStringLiteral("returnSecureToken"), true}})
                 .json.value(QStringLiteral("refreshToken"))
                 .toString();
    }
    QCOMPARE(_rest->refresh(first).errorMessage(), QStringLiteral("INVALID_REFRESH_TOKEN"));
    QCOMPARE(_rest->refresh(last).status, 200);
    // Another account's session is not ended by this one's.
    QCOMPARE(_rest->refresh(_otherSession).status, 200);
  }

  // A password sign-in under way when a verified Google sign-in takes the password away must
  // not open a session that outlives that sign-in.
  void passwordTakenAwayDuringSignIn() {
    const QString email = QStringLiteral("raced@example.com");
    const QString uid = _rest->signUp(email, QStringLiteral("raced-pass")).value(QStringLiteral("localId")).toString();
    QVERIFY(!uid.isEmpty());
    const QJsonObject body{{QStringLiteral("email"), email},
                           {QStringLiteral("password"), QStringLiteral("raced-pass")},
                           {QStringLiteral("returnSecureToken"), true}};
    // start() sends the request and returns without waiting, so the Google sign-in below can run
    // while the password sign-in is still in flight; RestClient::finish collects the reply later.
    QNetworkReply* signingIn = _rest->start("POST", _rest->identityPath(QStringLiteral("accounts:signInWithPassword")),
                                            QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json", {});
    // Sent once the password request is out, the Google sign-in is usually served while the
    // password is still being checked; either order must end the same.
    QSignalSpy sent(signingIn, &QNetworkReply::requestSent);
    // Waits up to 60 seconds for the request to leave, and also stops if the reply has already
    // finished, in which case requestSent may never be counted.
    QTRY_VERIFY_WITH_TIMEOUT(sent.count() > 0 || signingIn->isFinished(), 60000);
    const RestReply google =
        _rest->identity(QStringLiteral("accounts:signInWithIdp"),
                        googleSignInBody(unsignedJwt({{QStringLiteral("sub"), QStringLiteral("g-raced")},
                                                      {QStringLiteral("email"), email},
                                                      {QStringLiteral("email_verified"), true}})));
    QCOMPARE(google.status, 200);
    QCOMPARE(google.json.value(QStringLiteral("localId")).toString(), uid);

    const RestReply password = RestClient::finish(signingIn);
    // If the password check won the race and answered 200, the session it opened must already be
    // revoked; otherwise it must have been refused as a wrong password. No other outcome passes.
    if (password.status == 200) {
      QCOMPARE(_rest->refresh(password.json.value(QStringLiteral("refreshToken")).toString()).errorMessage(),
               QStringLiteral("INVALID_REFRESH_TOKEN"));
    } else {
      QCOMPARE(password.status, 400);
      QCOMPARE(password.errorMessage(), QStringLiteral("INVALID_PASSWORD"));
    }
  }

  // Each row is a form-encoded postBody as a client would send it, and the prefix the error
  // message must start with.
  void badGoogleCredentials_data() {
    QTest::addColumn<QString>("postBody");
    QTest::addColumn<QString>("messageStart");
    QTest::addRow("no sub") << QStringLiteral(
                                   "id_token=%7B%22email%22%3A%22x%40example.com%22%7D&providerId=google.com")
                            << QStringLiteral("INVALID_IDP_RESPONSE");
    QTest::addRow("not a token") << QStringLiteral("id_token=xyz&providerId=google.com")
                                 << QStringLiteral("INVALID_IDP_RESPONSE");
    // An access token without an ID token is refused as well; the server needs an identity
    // credential to sign in.
    QTest::addRow("access token only") << QStringLiteral("access_token=abc&providerId=google.com")
                                       << QStringLiteral("INVALID_IDP_RESPONSE");
    // A provider other than google.com is refused with its own code, before the credential is
    // looked at.
    QTest::addRow("other provider") << QStringLiteral("id_token=%7B%22sub%22%3A%221%22%7D&providerId=facebook.com")
                                    << QStringLiteral("INVALID_PROVIDER_ID");
  }

  void badGoogleCredentials() {
    QFETCH(QString, postBody);
    QFETCH(QString, messageStart);
    // Builds the request body by hand rather than with googleSignInBody, so the postBody can be
    // broken in each row's own way.
    const RestReply reply = _rest->identity(QStringLiteral("accounts:signInWithIdp"),
                                            {{QStringLiteral("requestUri"), QStringLiteral("http://localhost")},
                                             {QStringLiteral("postBody"), postBody},
                                             {QStringLiteral("returnSecureToken"), true}});
    QCOMPARE(reply.status, 400);
    // Only the prefix is compared; the full message is printed on failure so its detail can be
    // seen.
    QVERIFY2(reply.errorMessage().startsWith(messageStart), qPrintable(reply.errorMessage()));
  }

  // Requests are sent raw on a full path so that the JSON, the key query and the call name can be
  // broken; each row gives the HTTP status expected.
  void malformedRequests_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    const QString signUp = QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:signUp");
    // Any key value is accepted here; only a missing key is refused, as the 403 row shows.
    QTest::addRow("broken JSON") << signUp + QStringLiteral("?key=k") << QByteArray("{\"email\":") << 400;
    QTest::addRow("JSON list") << signUp + QStringLiteral("?key=k") << QByteArray("[1,2]") << 400;
    QTest::addRow("no API key") << signUp << QByteArray("{\"email\":\"k@example.com\",\"password\":\"secret12\"}")
                                << 403;
    QTest::addRow("unknown call") << QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:bogus?key=k")
                                  << QByteArray("{}") << 404;
  }

  void malformedRequests() {
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    // Sent with an empty token, so the outcome depends only on the path and body.
    const RestReply reply = _rest->send("POST", path, body, "application/json", {});
    QCOMPARE(reply.status, status);
    // The error object's code repeats the HTTP status, and there is always some message.
    QCOMPARE(reply.json.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toInt(), status);
    QVERIFY(!reply.errorMessage().isEmpty());
  }

  // Passwords and refresh tokens are kept only in derived form.
  void secretsNotStoredInClear() {
    // A password distinct enough that finding it in a file cannot be a coincidence.
    const QString password = QStringLiteral("Very-Distinct-Password-913");
    const QJsonObject account = _rest->signUp(QStringLiteral("clear@example.com"), password);
    const QByteArray refreshToken = account.value(QStringLiteral("refreshToken")).toString().toUtf8();
    QVERIFY(!refreshToken.isEmpty());
    // Lists only files directly in the data folder, since no subdirectory flag is given.
    QDirIterator files(_cloud.dataDir(), QDir::Files);
    int seen = 0;
    while (files.hasNext()) {
      QFile file(files.next());
      QVERIFY(file.open(QIODevice::ReadOnly));
      const QByteArray content = file.readAll();
      QVERIFY2(!content.contains(password.toUtf8()), qPrintable(file.fileName()));
      // Also rules out the password stored in base64, which a plain byte search would miss.
      QVERIFY2(!content.contains(password.toUtf8().toBase64()), qPrintable(file.fileName()));
      QVERIFY2(!content.contains(refreshToken), qPrintable(file.fileName()));
      // Every stored file must be unreadable by group and others.
      QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFileDevice::Permissions());
      ++seen;
    }
    // At least two files must have been checked, so the test cannot pass by finding an empty
    // folder.
    QVERIFY(seen >= 2);
  }

 private:
  // One server shared by all slots; the accounts made by different slots use distinct addresses so
  // they do not collide.
  LocalcloudFixture _cloud;
  // Created only after _cloud has started, in initTestCase.
  std::unique_ptr<RestClient> _rest;
  bool _takenCreated = false;
  // Refresh token of the account opened in initTestCase, checked in sessionsAreBounded.
  QString _otherSession;
  QString _signInUid;
};

// Runs the tests with a QCoreApplication, which is enough for networking without a GUI.
QTEST_GUILESS_MAIN(TestLocalcloudIdentity)
#include "tst_localcloud_identity.moc"
