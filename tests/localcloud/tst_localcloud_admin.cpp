// Who is the administrator: only the exact configured address, verified. Every spelling and
// claim of it goes through the real localcloud program and through firestore.rules, the rules a
// real cloud project gets, and both must agree.

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "rest_client.h"
#include "rules_file.h"
#include "support/localcloud_fixture.h"

using namespace orvessa::test;

namespace {

// request.auth as the hosted rules see it for an ID token.
QJsonObject authOf(const QString& idToken) {
  // The hosted rules show a signed-in caller as `request.auth` with `uid` taken from the token's
  // `sub` claim and `token` holding all of its claims. The rules file is evaluated on exactly that
  // shape, so its verdict can be compared with localcloud's.
  const QJsonObject claims = jwtClaims(idToken);
  return {{QStringLiteral("uid"), claims.value(QStringLiteral("sub"))}, {QStringLiteral("token"), claims}};
}

}  // namespace

// Each case asks localcloud over REST and also evaluates the rules file on the same token, and
// expects both to agree. `_rules` is loaded once before any test; `_shared` and the token table
// are filled by the first row of the access table only.
class TestLocalcloudAdmin : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // `ORVESSA_SOURCE_DIR` must name the source tree. `load` is false when the file has no
  // functions, and every rules check after it would then be meaningless, so the whole case stops
  // here.
  void initTestCase() {
    QVERIFY(_rules.load(qEnvironmentVariable("ORVESSA_SOURCE_DIR") + QStringLiteral("/localcloud/firestore.rules")));
  }

  // `google` chooses a Google sign-in or a password sign-up. A `verified` of Undefined leaves the
  // claim out rather than sending null. `refusal` is the expected error message. `admin` is what
  // both localcloud and the rules must decide.
  void administratorIsTheVerifiedExactAddress_data() {
    QTest::addColumn<bool>("google");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QJsonValue>("verified");
    QTest::addColumn<QString>("refusal");  // empty: the sign-in succeeds
    QTest::addColumn<bool>("admin");
    const QString admin = QStringLiteral("admin@orvessa.local");
    const QString invalid = QStringLiteral("INVALID_EMAIL");
    QTest::addRow("Google, verified") << true << admin << QJsonValue(true) << QString() << true;
    // The claim arrives as the text "true", yet the row expects an administrator. The rules check
    // at the end refuses a text claim (see the rules-only table), so the token localcloud issues
    // must carry it as a boolean.
    QTest::addRow("Google, verified as a text")
        << true << admin << QJsonValue(QStringLiteral("true")) << QString() << true;
    QTest::addRow("Google, unverified") << true << admin << QJsonValue(false) << QString() << false;
    QTest::addRow("Google, no verified claim")
        << true << admin << QJsonValue(QJsonValue::Undefined) << QString() << false;
    // Localcloud takes the address in any case here. The rules file refuses an upper-case address,
    // so for the final check to pass, the issued token must carry the exact lower-case spelling.
    QTest::addRow("Google, upper case, verified")
        << true << QStringLiteral("ADMIN@Orvessa.Local") << QJsonValue(true) << QString() << true;
    QTest::addRow("Google, upper case, unverified")
        << true << QStringLiteral("Admin@orvessa.local") << QJsonValue(false) << QString() << false;
    // Refused as INVALID_EMAIL even though unverified: the address itself is rejected before
    // verification can matter.
    QTest::addRow("Google, trailing blank, unverified")
        << true << admin + QLatin1Char(' ') << QJsonValue(false) << invalid << false;
    QTest::addRow("Google, trailing blank, verified")
        << true << admin + QLatin1Char(' ') << QJsonValue(true) << invalid << false;
    // Leading, trailing and embedded blanks of every kind (newline, no-break space, line
    // separator, zero-width space, tab) are refused, never trimmed into the administrator's
    // address.
    QTest::addRow("Google, leading blank") << true << QLatin1Char(' ') + admin << QJsonValue(true) << invalid << false;
    QTest::addRow("Google, trailing newline")
        << true << admin + QLatin1Char('\n') << QJsonValue(true) << invalid << false;
    QTest::addRow("Google, no-break space") << true << admin + QChar(0x00a0) << QJsonValue(true) << invalid << false;
    QTest::addRow("Google, line separator") << true << admin + QChar(0x2028) << QJsonValue(true) << invalid << false;
    QTest::addRow("Google, zero-width space") << true << QChar(0x200b) + admin << QJsonValue(true) << invalid << false;
    QTest::addRow("Google, tab inside") << true << QStringLiteral("admin@orvessa\t.local") << QJsonValue(true)
                                        << invalid << false;
    // One letter longer than the configured address: the sign-in succeeds, but a prefix match does
    // not make an administrator.
    QTest::addRow("Google, another address")
        << true << QStringLiteral("admin@orvessa.locals") << QJsonValue(true) << QString() << false;
    // localcloud verifies no addresses, so a password account never proves one.
    QTest::addRow("password, the address") << false << admin << QJsonValue(false) << QString() << false;
    // Sign-up keeps working with an upper-case address; it still never makes an administrator,
    // because the account is unverified.
    QTest::addRow("password, upper case") << false << admin.toUpper() << QJsonValue(false) << QString() << false;
    QTest::addRow("password, trailing blank")
        << false << admin + QLatin1Char(' ') << QJsonValue(false) << invalid << false;
    QTest::addRow("password, trailing newline")
        << false << admin + QLatin1Char('\n') << QJsonValue(false) << invalid << false;
  }

  // Each row starts its own localcloud, so the account made for `sub` g-1 by one row cannot carry
  // into the next. Refused rows end after the error checks. Accepted rows then probe one
  // administrator-only document and the user list, and finally compare the rules file's verdict on
  // the issued token.
  void administratorIsTheVerifiedExactAddress() {
    QFETCH(bool, google);
    QFETCH(QString, email);
    QFETCH(QJsonValue, verified);
    QFETCH(QString, refusal);
    QFETCH(bool, admin);
    LocalcloudFixture cloud;
    QVERIFY2(cloud.start(), qPrintable(cloud.errorString()));
    // Every address in the table is spelled relative to this configured administrator address.
    QCOMPARE(cloud.adminEmail(), QStringLiteral("admin@orvessa.local"));
    RestClient rest(cloud);

    RestReply signIn;
    if (google) {
      QJsonObject claims{{QStringLiteral("sub"), QStringLiteral("g-1")}, {QStringLiteral("email"), email}};
      // An Undefined value means the claim is left out entirely.
      if (!verified.isUndefined()) claims.insert(QStringLiteral("email_verified"), verified);
      signIn = rest.identity(QStringLiteral("accounts:signInWithIdp"), googleSignInBody(unsignedJwt(claims)));
    } else {
      signIn =
          rest.identity(QStringLiteral("accounts:signUp"), {{QStringLiteral("email"), email},
                                                            {QStringLiteral("password"), QStringLiteral("secret12")},
                                                            {QStringLiteral("returnSecureToken"), true}});
    }
    // A refused sign-in must be a 400 with exactly the expected message, and must hand out no
    // token.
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
    // No `admin/totp` record exists yet. A 404 therefore means "allowed, but missing" and a 403
    // means "refused", which tells the two kinds of caller apart.
    QCOMPARE(totp.status, admin ? 404 : 403);
    const RestReply users = rest.listDocuments(QStringLiteral("users"), idToken);
    QCOMPARE(users.status, admin ? 200 : 403);

    // The rules of a real project decide the same for the token localcloud issued.
    QCOMPARE(_rules.call(QStringLiteral("isAdmin"), authOf(idToken)), std::optional<bool>(admin));
  }

  // The rules of a real project on the claims a caller could bring: no spelling but the exact
  // one, and no unverified claim, makes an administrator.
  void rulesFileRefusesOtherSpellings_data() {
    // Each row is a raw `request.auth.token` fed straight to the rules file. No localcloud is
    // involved, so claims no sign-in would produce can be tried.
    QTest::addColumn<QJsonObject>("token");
    QTest::addColumn<bool>("admin");
    const QString admin = QStringLiteral("admin@orvessa.local");
    // Builds the claims with `firebase.sign_in_provider`. An Undefined email or verified value
    // leaves that claim out.
    const auto token = [](const QJsonValue& email, const QJsonValue& verified, const QString& provider) {
      QJsonObject t{{QStringLiteral("sub"), QStringLiteral("u")},
                    {QStringLiteral("firebase"), QJsonObject{{QStringLiteral("sign_in_provider"), provider}}}};
      if (!email.isUndefined()) t.insert(QStringLiteral("email"), email);
      if (!verified.isUndefined()) t.insert(QStringLiteral("email_verified"), verified);
      return t;
    };
    const QString google = QStringLiteral("google.com");
    const QString password = QStringLiteral("password");
    // The password provider is accepted by the rules when the claim is verified. Localcloud, by
    // contrast, never issues a verified password account.
    QTest::addRow("exact, verified") << token(admin, true, password) << true;
    QTest::addRow("exact, Google, verified") << token(admin, true, google) << true;
    QTest::addRow("exact, Google, unverified") << token(admin, false, google) << false;
    QTest::addRow("exact, unverified") << token(admin, false, password) << false;
    QTest::addRow("exact, no verified claim") << token(admin, QJsonValue::Undefined, google) << false;
    // The rules require the boolean `true`. The text "true" is no verified claim here, unlike a
    // Google sign-in, which localcloud turns into a boolean.
    QTest::addRow("verified as a text") << token(admin, QStringLiteral("true"), google) << false;
    QTest::addRow("upper case") << token(admin.toUpper(), true, google) << false;
    QTest::addRow("trailing blank") << token(admin + QLatin1Char(' '), true, google) << false;
    QTest::addRow("trailing newline") << token(admin + QLatin1Char('\n'), true, google) << false;
    QTest::addRow("no address") << token(QJsonValue::Undefined, true, google) << false;
    // An address that is a number is no string, so the comparison fails or errors. Either way,
    // `value_or(false)` below reads that as a refusal.
    QTest::addRow("address a number") << token(7, true, google) << false;
  }

  void rulesFileRefusesOtherSpellings() {
    QFETCH(QJsonObject, token);
    QFETCH(bool, admin);
    const QJsonObject auth{{QStringLiteral("uid"), QStringLiteral("u")}, {QStringLiteral("token"), token}};
    // `value_or(false)` maps an evaluation error to a refusal, as the hosted rules deny on error.
    QCOMPARE(_rules.call(QStringLiteral("isAdmin"), auth).value_or(false), admin);
    // A caller who is not signed in (null `request.auth`) is never an administrator, whatever the
    // token.
    QCOMPARE(_rules.call(QStringLiteral("isAdmin"), QJsonValue::Null).value_or(false), false);
  }

  // Who may read, list and write which document: localcloud decides as the rules file does, for
  // the owner, another customer, the administrator and a caller who is not signed in.
  void accessAsTheRulesFileDecides_data() {
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QString>("method");
    // The owner's uid is known only after the first row signs up, so the path keeps a placeholder
    // until then.
    QTest::addColumn<QString>("path");  // "OWNER" stands for the owner's uid
    QTest::addColumn<bool>("allowed");
    const QString own = QStringLiteral("users/OWNER");
    const QString totp = QStringLiteral("admin/totp");
    QTest::addRow("owner reads own") << "owner" << "get" << own << true;
    QTest::addRow("owner writes own") << "owner" << "update" << own << true;
    QTest::addRow("other reads it") << "other" << "get" << own << false;
    QTest::addRow("other writes it") << "other" << "update" << own << false;
    QTest::addRow("owner lists users") << "owner" << "list" << "users" << false;
    QTest::addRow("owner reads the code") << "owner" << "get" << totp << false;
    QTest::addRow("owner writes the code") << "owner" << "update" << totp << false;
    // The rules match documents of `users` only at one level. A subcollection below the owner's
    // document is not covered, so writing there is refused.
    QTest::addRow("owner writes below own") << "owner" << "update" << own + QStringLiteral("/notes/n") << false;
    QTest::addRow("admin reads it") << "admin" << "get" << own << true;
    // The administrator may read customers' documents but not write them.
    QTest::addRow("admin writes it") << "admin" << "update" << own << false;
    QTest::addRow("admin lists users") << "admin" << "list" << "users" << true;
    QTest::addRow("admin reads the code") << "admin" << "get" << totp << true;
    QTest::addRow("admin writes the code") << "admin" << "update" << totp << true;
    // Of the `admin` collection, only `totp` is open to the administrator.
    QTest::addRow("admin reads elsewhere") << "admin" << "get" << "admin/other" << false;
    QTest::addRow("admin writes elsewhere") << "admin" << "update" << "notes/n" << false;
    QTest::addRow("nobody reads it") << "nobody" << "get" << own << false;
  }

  // The first row starts the shared localcloud, signs up an owner and another customer, and signs
  // in the administrator through Google. It also writes the owner's document so later reads find
  // it. Later rows reuse all of this and see the writes of earlier rows.
  void accessAsTheRulesFileDecides() {
    QFETCH(QString, caller);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(bool, allowed);
    if (!_shared) {
      _shared = std::make_unique<LocalcloudFixture>();
      QVERIFY2(_shared->start(), qPrintable(_shared->errorString()));
      RestClient rest(*_shared);
      const QJsonObject owner = rest.signUp(QStringLiteral("owner@example.com"));
      _tokens.insert(QStringLiteral("owner"), owner.value(QStringLiteral("idToken")).toString());
      _ownerUid = owner.value(QStringLiteral("localId")).toString();
      _tokens.insert(QStringLiteral("other"),
                     rest.signUp(QStringLiteral("other@example.com")).value(QStringLiteral("idToken")).toString());
      _tokens.insert(QStringLiteral("admin"),
                     rest.identity(QStringLiteral("accounts:signInWithIdp"),
                                   googleSignInBody(unsignedJwt({{QStringLiteral("sub"), QStringLiteral("g-admin")},
                                                                 {QStringLiteral("email"), _shared->adminEmail()},
                                                                 {QStringLiteral("email_verified"), true}})))
                         .json.value(QStringLiteral("idToken"))
                         .toString());
      const QString ownPath = QStringLiteral("users/") + _ownerUid;
      QCOMPARE(rest.commit({{QStringLiteral("writes"),
                             QJsonArray{rest.updateWrite(ownPath, stringFields({{QStringLiteral("name"), QStringLiteral("O")}}),
                                                         nullptr)}}},
                           _tokens.value(QStringLiteral("owner")))
                   .status,
               200);
    }
    // An empty token would turn a signed-in caller into an anonymous one and silently change a
    // row's meaning.
    for (const QString& token : std::as_const(_tokens)) QVERIFY(!token.isEmpty());
    RestClient rest(*_shared);
    // `users/OWNER` becomes, for example, `users/abc123` for owner uid `abc123`.
    const QString target = QString(path).replace(QStringLiteral("OWNER"), _ownerUid);
    // "nobody" is no key of `_tokens`, so `value` gives an empty string and the request goes out
    // without a token.
    const QString token = _tokens.value(caller);
    RestReply reply;
    if (method == QLatin1String("get")) {
      reply = rest.getDocument(target, token);
    } else if (method == QLatin1String("list")) {
      reply = rest.listDocuments(target, token);
    } else {
      // Every method other than get and list is tried as an update through a commit that replaces
      // the document with one field.
      reply = rest.commit({{QStringLiteral("writes"),
                            QJsonArray{rest.updateWrite(target, stringFields({{QStringLiteral("v"), QStringLiteral("1")}}), nullptr)}}},
                          token);
    }
    // Allowed: read or written, or a document that does not exist yet; refused: 403, or 401
    // without a token.
    QVERIFY2(reply.status == 200 || reply.status == 404 || reply.status == 401 || reply.status == 403,
             reply.body.constData());
    // A 404 counts as allowed, because the rules let the read through and the document is simply
    // absent.
    QCOMPARE(reply.status == 200 || reply.status == 404, allowed);
    // An empty token stands for a caller who is not signed in, which the rules see as a null
    // `request.auth`.
    const QJsonValue auth = token.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(authOf(token));
    // The rules file takes the path as segments. For example, `admin/totp` becomes ["admin",
    // "totp"].
    QCOMPARE(_rules.allows(method, target.split(QLatin1Char('/')), auth), allowed);
  }

  // Unsigned Google credentials are taken only when localcloud was told to take them, and its
  // start-up line says which way it runs.
  void unsignedGoogleTokensNeedTheOption_data() {
    QTest::addColumn<bool>("accept");
    QTest::addRow("option given") << true;
    QTest::addRow("no option") << false;
  }

  // One localcloud per row, started with or without the option. The same unsigned Google
  // credential for the administrator address must be taken only when the option is set.
  void unsignedGoogleTokensNeedTheOption() {
    QFETCH(bool, accept);
    LocalcloudFixture::Options options;
    options.acceptUnsignedGoogleTokens = accept;
    LocalcloudFixture cloud(options);
    QVERIFY2(cloud.start(), qPrintable(cloud.errorString()));
    // The start-up line must announce unsigned tokens exactly when they are taken.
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
    // Without the option, the unsigned credential is refused as an invalid identity-provider
    // response and no token is issued.
    QCOMPARE(reply.status, 400);
    QVERIFY2(reply.errorMessage().startsWith(QStringLiteral("INVALID_IDP_RESPONSE")), qPrintable(reply.errorMessage()));
    QVERIFY(!reply.json.contains(QStringLiteral("idToken")));
  }

 private:
  RulesFile _rules;
  std::unique_ptr<LocalcloudFixture> _shared;  // for the access table, started by its first row
  QHash<QString, QString> _tokens;             // caller -> ID token
  // Filled by the first access row and used to substitute `OWNER` in the paths of later rows.
  QString _ownerUid;
};

// A console application is enough: nothing here needs a GUI.
QTEST_GUILESS_MAIN(TestLocalcloudAdmin)
#include "tst_localcloud_admin.moc"
