/*
 * Serves the identity REST calls: password sign-up and sign-in, sign-in with a Google credential,
 * profile update, account lookup and, outside handle, the refresh-token exchange. Each call parses
 * its body, fails through identityFail, and returns a JSON object that becomes the response. Calls
 * that open a session store the account change and a hashed refresh token in one storage
 * transaction, then sign an ID token with the shared signer. update and lookup take an ID token
 * and accept it only while its account exists, is enabled and has not revoked it. Failed password
 * sign-ins are limited per client and per account over a ten-minute window, measured by the
 * service's own clock.
 */
#include "localcloud/identity_service.h"

#include <QJsonParseError>
#include <QSet>
#include <QUrlQuery>
#include <algorithm>

#include "localcloud/rest_error.h"

namespace localcloud {

namespace {

const QString kPassword = QStringLiteral("password");
const QString kGoogle = QStringLiteral("google.com");
// Ten minutes in milliseconds: the window of both sign-in attempt limiters.
constexpr qint64 kAttemptWindowMs = 10 * 60 * 1000;

// A body that is not a JSON object fails with 400 INVALID_ARGUMENT, so [] or a bare string is
// refused like malformed JSON.
QJsonObject parseIdentityBody(const QByteArray& body) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject())
    identityFail(QStringLiteral("Invalid JSON payload received."), 400, QStringLiteral("INVALID_ARGUMENT"));
  return doc.object();
}

// A text member of a request body: absent reads as empty, any other type is refused.
QString textField(const QJsonObject& body, const QString& key) {
  const QJsonValue value = body.value(key);
  // A null counts as absent, so {"displayName": null} reads as an empty name.
  if (value.isUndefined() || value.isNull()) return {};
  if (!value.isString())
    identityFail(QStringLiteral("Invalid JSON payload received. Invalid value at '%1'.").arg(key), 400,
                 QStringLiteral("INVALID_ARGUMENT"));
  return value.toString();
}

// One "@" between two non-empty parts, and no blank, control or invisible format character
// anywhere (a trailing blank or line break would make a second spelling of an address).
bool validEmail(const QString& email) {
  // Exactly one '@' with text on both sides: "a@b" passes, while "@b", "a@" and "a@b@c" fail.
  const qsizetype at = email.indexOf(QLatin1Char('@'));
  if (at <= 0 || at + 1 >= email.size() || email.indexOf(QLatin1Char('@'), at + 1) >= 0) return false;
  // isSpace catches ordinary blanks and tabs. The categories add control characters, invisible
  // format characters, lone surrogate units, unassigned code points, and line and paragraph
  // separators.
  for (const QChar c : email) {
    const QChar::Category category = c.category();
    if (c.isSpace() || category == QChar::Other_Control || category == QChar::Other_Format ||
        category == QChar::Other_Surrogate || category == QChar::Other_NotAssigned ||
        category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
      return false;
  }
  return true;
}

// The stored form of an address, as sign-up and the Google credential path both keep it.
QString normalisedEmail(const QString& email) {
  // Lower-casing comes before the check, so "A@B" and "a@b" name one stored account.
  const QString lower = email.toLower();
  if (!validEmail(lower)) identityFail(QStringLiteral("INVALID_EMAIL"));
  return lower;
}

// A text that is not valid UTF-16 has no UTF-8 form: turned into one, its broken units would
// all become '?', and two different passwords would open the same account.
bool wellFormedUtf16(const QString& text) {
  // A high surrogate directly followed by a low one is a pair, and both are skipped. Any other
  // surrogate, such as a high one at the end or a low one alone, makes the text ill-formed.
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      ++i;
      continue;
    }
    if (text[i].isSurrogate()) return false;
  }
  return true;
}

struct PasswordCredentials {
  QString email;  // lower case
  QString password;
};

// The address and password of a sign-up or a password sign-in.
PasswordCredentials passwordCredentials(const QJsonObject& body) {
  // Errors come in this order: missing email, invalid email, missing password, ill-formed
  // password. A body with neither member gets MISSING_EMAIL.
  PasswordCredentials credentials{textField(body, QStringLiteral("email")),
                                  textField(body, QStringLiteral("password"))};
  if (credentials.email.isEmpty()) identityFail(QStringLiteral("MISSING_EMAIL"));
  credentials.email = normalisedEmail(credentials.email);
  if (credentials.password.isEmpty()) identityFail(QStringLiteral("MISSING_PASSWORD"));
  if (!wellFormedUtf16(credentials.password))
    identityFail(QStringLiteral("Invalid JSON payload received. Invalid value at 'password': the text holds an "
                                "unpaired surrogate, which is not a character."),
                 400, QStringLiteral("INVALID_ARGUMENT"));
  return credentials;
}

// Maps each of 28 random bytes onto the 62 letters and digits by remainder, giving a 28-character
// uid. A byte of 65 gives index 3, 'D'.
QString newUid() {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const QByteArray random = randomBytes(28);
  QString uid;
  for (char c : random) uid += QLatin1Char(alphabet[static_cast<unsigned char>(c) % 62]);
  return uid;
}

// For a Google entry, federatedId is the Google accounts prefix followed by the raw id; for any
// other provider it is the raw id itself. Empty email, name and photo are left out.
QJsonArray providerUserInfo(const Account& account) {
  QJsonArray list;
  for (const ProviderInfo& p : account.providers) {
    QJsonObject entry{{QStringLiteral("providerId"), p.providerId}, {QStringLiteral("rawId"), p.rawId}};
    entry.insert(QStringLiteral("federatedId"),
                 p.providerId == kGoogle ? QStringLiteral("https://accounts.google.com/") + p.rawId : p.rawId);
    if (!p.email.isEmpty()) entry.insert(QStringLiteral("email"), p.email);
    if (!p.displayName.isEmpty()) entry.insert(QStringLiteral("displayName"), p.displayName);
    if (!p.photoUrl.isEmpty()) entry.insert(QStringLiteral("photoUrl"), p.photoUrl);
    list.append(entry);
  }
  return list;
}

// Empty text adds nothing, so unset profile values are left out of answers rather than sent as "".
void insertIfSet(QJsonObject& object, const QString& key, const QString& value) {
  if (!value.isEmpty()) object.insert(key, value);
}

// The claims of a Google credential as the local service takes them: an unsigned JWT or a
// plain JSON object, the way the vendor's emulator accepts them for local sign-in.
QJsonObject googleClaims(const QString& idToken) {
  QByteArray json;
  // Text starting with '{' is taken as JSON as it stands. Otherwise it must have three
  // dot-separated parts whose middle part is strict base64url JSON. The signature part is not
  // read.
  if (idToken.startsWith(QLatin1Char('{'))) {
    json = idToken.toUtf8();
  } else {
    const QList<QByteArray> parts = idToken.toLatin1().split('.');
    if (parts.size() == 3) {
      const auto payload = QByteArray::fromBase64Encoding(
          parts[1], QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
      if (payload) json = *payload;
    }
  }
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject())
    identityFail(QStringLiteral("INVALID_IDP_RESPONSE : Unable to parse id_token: a JWT or a JSON object is expected"));
  const QJsonObject claims = doc.object();
  // sub must be a non-empty string: it becomes the provider's raw id, by which the account is
  // found.
  if (!claims.value(QStringLiteral("sub")).isString() || claims.value(QStringLiteral("sub")).toString().isEmpty())
    identityFail(QStringLiteral("INVALID_IDP_RESPONSE : id_token has no \"sub\" field"));
  return claims;
}

QString claimText(const QJsonObject& claims, const QString& key) {
  const QJsonValue value = claims.value(key);
  return value.isString() ? value.toString() : QString();
}

// True for the boolean true or the text "true"; a missing claim, or anything else, is false.
bool claimTrue(const QJsonObject& claims, const QString& key) {
  const QJsonValue value = claims.value(key);
  return value.toBool() || value.toString() == QLatin1String("true");
}

// A transaction that did not open is answered with 500 before anything is written.
void requireOpen(const Storage::Transaction& transaction) {
  if (!transaction.isOpen()) identityFail(QStringLiteral("INTERNAL_ERROR"), 500);
}

// A failed commit is answered with 500 after the work inside the transaction.
void commit(Storage::Transaction& transaction) {
  if (!transaction.commit()) identityFail(QStringLiteral("INTERNAL_ERROR"), 500);
}

}  // namespace

// Each limiter gets its configured count of failed sign-ins per key and the ten-minute window.
// _clock starts here and supplies the times both limiters compare.
IdentityService::IdentityService(const Options& options, Storage& storage, TokenSigner& signer)
    : _options(options),
      _storage(storage),
      _signer(signer),
      _accountAttempts(options.failedSignInsPerAccount, kAttemptWindowMs),
      _clientAttempts(options.failedSignInsPerClient, kAttemptWindowMs) {
  _clock.start();
}

// Dispatches on the call name. Each body is parsed before its call runs, so malformed JSON fails
// all five calls alike. Only sign-up and password sign-in await, for key derivation, and only
// password sign-in gets the client key. An unknown call answers 404.
QCoro::Task<HttpResponse> IdentityService::handle(QString call, QByteArray body, QString client) {
  if (call == QLatin1String("accounts:signUp")) co_return jsonResponse(co_await signUp(parseIdentityBody(body)));
  if (call == QLatin1String("accounts:signInWithPassword"))
    co_return jsonResponse(co_await signInWithPassword(parseIdentityBody(body), std::move(client)));
  if (call == QLatin1String("accounts:signInWithIdp")) co_return jsonResponse(signInWithIdp(parseIdentityBody(body)));
  if (call == QLatin1String("accounts:update")) co_return jsonResponse(update(parseIdentityBody(body)));
  if (call == QLatin1String("accounts:lookup")) co_return jsonResponse(lookup(parseIdentityBody(body)));
  documentFail(404, QStringLiteral("NOT_FOUND"), QStringLiteral("This address is not served."));
}

// The signed claims name the project as issuer and audience and the uid as sub and user_id, and
// exp is iat plus kIdTokenLifetimeSeconds. With tokensValidSince 1001 and the clock at 1000, iat
// becomes 1001, which passes the iat < tokensValidSince test in DocumentService::liveAccount.
QString IdentityService::idTokenFor(const Account& account, const QString& provider, qint64 authTime) {
  // A token issued in the second of a revocation must outlive it, so it says it was issued in
  // the first second that counts.
  const qint64 now = std::max(nowMs() / 1000, account.tokensValidSince);
  QJsonObject identities;
  // identities lists the account's email, and the raw id of its Google provider under
  // "google.com".
  if (!account.email.isEmpty()) identities.insert(QStringLiteral("email"), QJsonArray{account.email});
  for (const ProviderInfo& p : account.providers) {
    if (p.providerId == kGoogle) identities.insert(kGoogle, QJsonArray{p.rawId});
  }
  QJsonObject claims{
      {QStringLiteral("iss"), QStringLiteral("https://securetoken.google.com/") + _options.projectId},
      {QStringLiteral("aud"), _options.projectId},
      {QStringLiteral("auth_time"), authTime},
      {QStringLiteral("user_id"), account.uid},
      {QStringLiteral("sub"), account.uid},
      {QStringLiteral("iat"), now},
      {QStringLiteral("exp"), now + kIdTokenLifetimeSeconds},
      {QStringLiteral("email_verified"), account.emailVerified},
      {QStringLiteral("firebase"),
       QJsonObject{{QStringLiteral("identities"), identities}, {QStringLiteral("sign_in_provider"), provider}}},
  };
  // email, name and picture claims appear only when the account has them.
  insertIfSet(claims, QStringLiteral("email"), account.email);
  insertIfSet(claims, QStringLiteral("name"), account.displayName);
  insertIfSet(claims, QStringLiteral("picture"), account.photoUrl);
  return _signer.sign(claims);
}

QJsonObject IdentityService::issueTokens(const Account& account, const QString& provider, qint64 authTime) {
  // The refresh token is 48 random bytes in base64url, 64 characters long. Only its hash is handed
  // to storage, with the uid, provider, auth time and creation time; the plain token goes out only
  // in this answer.
  const QString refreshToken = QString::fromLatin1(base64Url(randomBytes(48)));
  // Like its ID tokens, a session opened in the second of a revocation outlives it.
  const qint64 createdAtMs = std::max(nowMs(), account.tokensValidSince * 1000);
  // Callers run this inside their open transaction, so the session is stored in the same commit as
  // their account change.
  if (!_storage.storeRefreshToken(refreshTokenHash(refreshToken), {account.uid, provider, authTime, createdAtMs}))
    identityFail(QStringLiteral("INTERNAL_ERROR"), 500);
  return {{QStringLiteral("localId"), account.uid},
          {QStringLiteral("idToken"), idTokenFor(account, provider, authTime)},
          {QStringLiteral("refreshToken"), refreshToken},
          {QStringLiteral("expiresIn"), QString::number(kIdTokenLifetimeSeconds)}};
}

// Checks the credentials and a minimum of 6 UTF-16 units, refuses a taken address, and awaits the
// password key. It then inserts the account and its first session in one transaction.
QCoro::Task<QJsonObject> IdentityService::signUp(QJsonObject body) {
  const PasswordCredentials credentials = passwordCredentials(body);
  const QString& email = credentials.email;
  const QString& password = credentials.password;
  const QString displayName = textField(body, QStringLiteral("displayName"));
  if (password.size() < 6) identityFail(QStringLiteral("WEAK_PASSWORD : Password should be at least 6 characters"));
  // This early check avoids deriving a key for nothing. The address can still be taken while the
  // key is derived, which insertAccount reports as EmailTaken.
  if (_storage.accountByEmail(email)) identityFail(QStringLiteral("EMAIL_EXISTS"));

  Account account;
  account.uid = newUid();
  account.email = email;
  account.displayName = displayName;
  // Each account gets a fresh 16-byte salt. The iteration count is stored beside the hash, so
  // sign-in derives with the count the hash was made with.
  account.passwordSalt = randomBytes(16);
  account.passwordIterations = kPasswordIterations;
  account.passwordHash = co_await derivePasswordKey(password, account.passwordSalt, account.passwordIterations);
  // An empty key means the derivation failed, which is answered with 500.
  if (account.passwordHash.isEmpty()) identityFail(QStringLiteral("INTERNAL_ERROR"), 500);
  account.createdAtMs = account.lastLoginAtMs = account.passwordUpdatedAtMs = nowMs();
  // The password provider entry uses the address as both its raw id and its email, and starts with
  // no photo.
  account.providers = {{kPassword, email, email, displayName, {}}};
  // The account and its first session are stored together, in one write to the disk.
  Storage::Transaction transaction(_storage);
  requireOpen(transaction);
  switch (_storage.insertAccount(account)) {
    case InsertResult::Inserted:
      break;
    case InsertResult::EmailTaken:
      identityFail(QStringLiteral("EMAIL_EXISTS"));
    case InsertResult::Failed:
      identityFail(QStringLiteral("INTERNAL_ERROR"), 500);
  }
  // auth_time is the creation second. The session is written inside the transaction opened above,
  // before it commits.
  QJsonObject answer = issueTokens(account, kPassword, account.createdAtMs / 1000);
  commit(transaction);
  answer.insert(QStringLiteral("kind"), QStringLiteral("identitytoolkit#SignupNewUserResponse"));
  answer.insert(QStringLiteral("email"), email);
  insertIfSet(answer, QStringLiteral("displayName"), displayName);
  co_return answer;
}

QCoro::Task<QJsonObject> IdentityService::signInWithPassword(QJsonObject body, QString client) {
  const PasswordCredentials credentials = passwordCredentials(body);
  const QString& email = credentials.email;
  const QString& password = credentials.password;
  // Every attempt takes one of the client's and one of the account's allowance before any key
  // is derived, so attempts in flight count too; a right password gives them back.
  if (!_clientAttempts.take(client, _clock.elapsed()))
    identityFail(
        QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER : Too many failed sign-in attempts from this "
                       "client. Try again later."));
  // When the account's allowance is spent, the client's unit taken just before is given back. A
  // locked account thus does not also use up the client's allowance.
  if (!_accountAttempts.take(email, _clock.elapsed())) {
    _clientAttempts.giveBack(client, _clock.elapsed());
    identityFail(
        QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER : Access to this account has been temporarily "
                       "disabled due to many failed login attempts. Try again later."));
  }
  const std::optional<Account> found = _storage.accountByEmail(email);
  // An unknown address gives back only the account's unit. The client's unit stays spent, so
  // trying many addresses from one client counts against that client.
  if (!found) {
    _accountAttempts.giveBack(email, _clock.elapsed());
    identityFail(QStringLiteral("EMAIL_NOT_FOUND"));
  }
  // An account without a password, such as one made by Google sign-in, fails like a wrong
  // password, and both units stay spent.
  if (found->passwordHash.isEmpty()) identityFail(QStringLiteral("INVALID_PASSWORD"));
  const QByteArray key = co_await derivePasswordKey(password, found->passwordSalt, found->passwordIterations);
  // The key is compared in constant time. A wrong password keeps both units spent until the window
  // lets them go.
  if (key.isEmpty() || !constantTimeEquals(key, found->passwordHash)) identityFail(QStringLiteral("INVALID_PASSWORD"));
  // The password is right, so both units are given back before the account is read again.
  _clientAttempts.giveBack(client, _clock.elapsed());
  _accountAttempts.giveBack(email, _clock.elapsed());
  // The account may have changed while the key was derived; a password taken away or
  // replaced meanwhile no longer opens it.
  std::optional<Account> account = _storage.accountById(found->uid);
  if (!account) identityFail(QStringLiteral("EMAIL_NOT_FOUND"));
  if (account->passwordHash != found->passwordHash) identityFail(QStringLiteral("INVALID_PASSWORD"));
  // A disabled account is refused only after the password has matched.
  if (account->disabled) identityFail(QStringLiteral("USER_DISABLED"));
  const qint64 now = nowMs();
  Storage::Transaction transaction(_storage);
  requireOpen(transaction);
  // The login time and the new session are stored in one transaction, and the session's auth_time
  // is the login second.
  if (!_storage.recordLogin(account->uid, now)) identityFail(QStringLiteral("INTERNAL_ERROR"), 500);
  QJsonObject answer = issueTokens(*account, kPassword, now / 1000);
  commit(transaction);
  answer.insert(QStringLiteral("kind"), QStringLiteral("identitytoolkit#VerifyPasswordResponse"));
  answer.insert(QStringLiteral("registered"), true);
  answer.insert(QStringLiteral("email"), account->email);
  answer.insert(QStringLiteral("displayName"), account->displayName);
  insertIfSet(answer, QStringLiteral("profilePicture"), account->photoUrl);
  co_return answer;
}

// Reads a Google credential from the form-encoded postBody and answers with the claimed profile.
// The account is the one linked to the credential's sub, or the one with a verified matching
// address, which is then linked, or a new one. The change and a new session are stored together.
QJsonObject IdentityService::signInWithIdp(const QJsonObject& body) {
  if (textField(body, QStringLiteral("requestUri")).isEmpty()) identityFail(QStringLiteral("MISSING_REQUEST_URI"));
  QString form = textField(body, QStringLiteral("postBody"));
  if (form.isEmpty()) identityFail(QStringLiteral("INVALID_IDP_RESPONSE : postBody is empty"));
  // QUrlQuery does not read '+' as a space, so it is turned into %20 first: "name=a+b" decodes to
  // "a b".
  form.replace(QLatin1Char('+'), QStringLiteral("%20"));
  const QUrlQuery post(form);
  const QString providerId = post.queryItemValue(QStringLiteral("providerId"), QUrl::FullyDecoded);
  const QString idToken = post.queryItemValue(QStringLiteral("id_token"), QUrl::FullyDecoded);
  const QString accessToken = post.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
  if (providerId != kGoogle) identityFail(QStringLiteral("INVALID_PROVIDER_ID : Provider Id is not supported."));
  if (idToken.isEmpty()) identityFail(QStringLiteral("INVALID_IDP_RESPONSE : only sign-in with an id_token is served"));

  // No Google signing key is at hand here, so a credential's claims cannot be checked: they are
  // taken only when the operator asked for it, for sign-in on this machine.
  if (!_options.acceptUnsignedGoogleTokens)
    identityFail(
        QStringLiteral("INVALID_IDP_RESPONSE : unsigned Google ID tokens are refused; start localcloud with "
                       "--accept-unsigned-google-tokens to take them as the auth emulator does"));
  const QJsonObject claims = googleClaims(idToken);
  const QString sub = claims.value(QStringLiteral("sub")).toString();
  const QString claimedEmail = claimText(claims, QStringLiteral("email"));
  // A claimed address is lower-cased and checked like a sign-up address, so an invalid one fails
  // the call. A missing one leaves the email empty.
  const QString email = claimedEmail.isEmpty() ? QString() : normalisedEmail(claimedEmail);
  const QString name = claimText(claims, QStringLiteral("name"));
  const QString picture = claimText(claims, QStringLiteral("picture"));
  const bool verified = claimTrue(claims, QStringLiteral("email_verified"));
  const ProviderInfo entry{kGoogle, sub, email, name, picture};
  const qint64 now = nowMs();

  // The profile fields of the answer come from the claims, whichever account they end up on.
  QJsonObject answer{{QStringLiteral("kind"), QStringLiteral("identitytoolkit#VerifyAssertionResponse")},
                     {QStringLiteral("providerId"), kGoogle},
                     {QStringLiteral("federatedId"), QStringLiteral("https://accounts.google.com/") + sub},
                     {QStringLiteral("emailVerified"), verified}};
  insertIfSet(answer, QStringLiteral("email"), email);
  insertIfSet(answer, QStringLiteral("displayName"), name);
  insertIfSet(answer, QStringLiteral("fullName"), name);
  insertIfSet(answer, QStringLiteral("photoUrl"), picture);
  QJsonObject raw{{QStringLiteral("id"), sub}, {QStringLiteral("verified_email"), verified}};
  insertIfSet(raw, QStringLiteral("email"), email);
  insertIfSet(raw, QStringLiteral("name"), name);
  insertIfSet(raw, QStringLiteral("picture"), picture);
  // rawUserInfo is compact JSON text inside the answer, holding id, verified_email and the profile
  // claims that are set.
  answer.insert(QStringLiteral("rawUserInfo"), QString::fromUtf8(QJsonDocument(raw).toJson(QJsonDocument::Compact)));

  bool isNew = false;
  bool revokeSessions = false;
  // The first match is an account already linked to this sub. Its Google entry is replaced with
  // the current claims.
  std::optional<Account> account = _storage.accountByProvider(kGoogle, sub);
  if (account) {
    for (ProviderInfo& p : account->providers) {
      if (p.providerId == kGoogle && p.rawId == sub) p = entry;
    }
  } else if (!email.isEmpty() && (account = _storage.accountByEmail(email))) {
    // An unverified address must not take over the account that owns it; the caller is
    // asked to sign in the other way first, as the hosted service does.
    if (!verified) {
      // needConfirmation answers with the owner's uid and no tokens, and stores nothing.
      answer.insert(QStringLiteral("needConfirmation"), true);
      answer.insert(QStringLiteral("localId"), account->uid);
      return answer;
    }
    // The Google account proves the address. A password set on it while the address was
    // unproven may belong to someone else, so it goes, with the sessions it opened, as
    // the hosted service does.
    if (!account->emailVerified) {
      account->passwordHash.clear();
      account->passwordSalt.clear();
      account->passwordIterations = 0;
      account->providers.removeIf([](const ProviderInfo& p) { return p.providerId == kPassword; });
      account->displayName = name;
      account->photoUrl = picture;
      // Every ID token issued so far, in this second included, stops counting.
      account->tokensValidSince = now / 1000 + 1;
      revokeSessions = true;
    }
    // The Google entry is linked whether or not a password was removed, and from now on the
    // address counts as verified.
    account->providers.append(entry);
    account->emailVerified = true;
  } else {
    // A new account is verified only when the credential's email_verified claim says so.
    isNew = true;
    account = Account{};
    account->uid = newUid();
    account->email = email;
    account->emailVerified = verified;
    account->displayName = name;
    account->photoUrl = picture;
    account->createdAtMs = account->lastLoginAtMs = now;
    account->providers = {entry};
  }
  // Checked before anything is stored, so a disabled account matched by sub or by address gets no
  // session.
  if (account->disabled) identityFail(QStringLiteral("USER_DISABLED"));
  // The account's change and the new session are stored together, or neither is.
  Storage::Transaction transaction(_storage);
  requireOpen(transaction);
  if (isNew) {
    // For a new account, any result but Inserted, EmailTaken included, fails with 500.
    if (_storage.insertAccount(*account) != InsertResult::Inserted) identityFail(QStringLiteral("INTERNAL_ERROR"), 500);
  } else if (!_storage.updateAccountAtSignIn(*account, now, revokeSessions)) {
    identityFail(QStringLiteral("INTERNAL_ERROR"), 500);
  }
  const QJsonObject tokens = issueTokens(*account, kGoogle, now / 1000);
  commit(transaction);
  // The token members are merged into the answer built above the storage step.
  for (auto it = tokens.begin(); it != tokens.end(); ++it) answer.insert(it.key(), it.value());
  answer.insert(QStringLiteral("isNewUser"), isNew);
  // The credential is echoed back only on request, and the access token only when one was sent.
  if (body.value(QStringLiteral("returnIdpCredential")).toBool()) {
    answer.insert(QStringLiteral("oauthIdToken"), idToken);
    insertIfSet(answer, QStringLiteral("oauthAccessToken"), accessToken);
  }
  return answer;
}

Account IdentityService::accountOfIdToken(const QJsonValue& idToken) {
  // A missing, null, empty or non-string idToken gives MISSING_ID_TOKEN. Then come signature and
  // expiry, existence, disabled and revocation, in that order, each with its own code.
  if (idToken.isUndefined() || idToken.isNull() || idToken.toString().isEmpty())
    identityFail(QStringLiteral("MISSING_ID_TOKEN"));
  const TokenSigner::Verified verified = _signer.verify(idToken.toString(), _options.projectId, nowMs() / 1000);
  if (verified.check == TokenSigner::Check::Expired) identityFail(QStringLiteral("TOKEN_EXPIRED"));
  if (verified.check != TokenSigner::Check::Valid) identityFail(QStringLiteral("INVALID_ID_TOKEN"));
  std::optional<Account> account = _storage.accountById(verified.claims.value(QStringLiteral("sub")).toString());
  if (!account) identityFail(QStringLiteral("USER_NOT_FOUND"));
  if (account->disabled) identityFail(QStringLiteral("USER_DISABLED"));
  if (issuedBeforeRevocation(verified.claims, *account)) identityFail(QStringLiteral("TOKEN_EXPIRED"));
  return *account;
}

QJsonObject IdentityService::update(const QJsonObject& body) {
  static const QSet<QString> served{QStringLiteral("idToken"), QStringLiteral("displayName"),
                                    QStringLiteral("photoUrl"), QStringLiteral("deleteAttribute"),
                                    QStringLiteral("returnSecureToken")};
  // Any member outside the list, such as email or password, fails with OPERATION_NOT_ALLOWED
  // naming it, before the token is checked.
  for (auto it = body.begin(); it != body.end(); ++it) {
    if (!served.contains(it.key()))
      identityFail(QStringLiteral("OPERATION_NOT_ALLOWED : %1 cannot be changed here").arg(it.key()));
  }
  Account account = accountOfIdToken(body.value(QStringLiteral("idToken")));
  // A displayName sent as null or "" clears the name, since textField reads both as empty.
  if (body.contains(QStringLiteral("displayName")))
    account.displayName = textField(body, QStringLiteral("displayName"));
  if (body.contains(QStringLiteral("photoUrl"))) account.photoUrl = textField(body, QStringLiteral("photoUrl"));
  const QJsonValue deletions = body.value(QStringLiteral("deleteAttribute"));
  if (!deletions.isUndefined() && !deletions.isArray())
    identityFail(QStringLiteral("Invalid JSON payload received. Invalid value at 'deleteAttribute'."), 400,
                 QStringLiteral("INVALID_ARGUMENT"));
  // Deletions run after the new values, so a name that is both set and deleted ends up empty. An
  // unknown attribute fails the call before anything is stored.
  for (const QJsonValue& attribute : deletions.toArray()) {
    if (attribute.toString() == QLatin1String("DISPLAY_NAME"))
      account.displayName.clear();
    else if (attribute.toString() == QLatin1String("PHOTO_URL"))
      account.photoUrl.clear();
    else
      identityFail(QStringLiteral("INVALID_ARGUMENT : deleteAttribute"));
  }
  // Only the password provider's copies follow the account's profile; a Google entry keeps the
  // values from its last sign-in.
  for (ProviderInfo& p : account.providers) {
    if (p.providerId == kPassword) {
      p.displayName = account.displayName;
      p.photoUrl = account.photoUrl;
    }
  }
  if (!_storage.updateAccount(account)) identityFail(QStringLiteral("INTERNAL_ERROR"), 500);

  QJsonObject answer{{QStringLiteral("kind"), QStringLiteral("identitytoolkit#SetAccountInfoResponse")},
                     {QStringLiteral("localId"), account.uid},
                     {QStringLiteral("emailVerified"), account.emailVerified},
                     {QStringLiteral("providerUserInfo"), providerUserInfo(account)}};
  insertIfSet(answer, QStringLiteral("email"), account.email);
  insertIfSet(answer, QStringLiteral("displayName"), account.displayName);
  insertIfSet(answer, QStringLiteral("photoUrl"), account.photoUrl);
  // The old token is verified again only to read its sign-in provider and auth_time, which the new
  // session keeps.
  if (body.value(QStringLiteral("returnSecureToken")).toBool()) {
    const TokenSigner::Verified old =
        _signer.verify(body.value(QStringLiteral("idToken")).toString(), _options.projectId, nowMs() / 1000);
    const QJsonObject firebase = old.claims.value(QStringLiteral("firebase")).toObject();
    const QJsonObject tokens = issueTokens(account, firebase.value(QStringLiteral("sign_in_provider")).toString(),
                                           qint64(old.claims.value(QStringLiteral("auth_time")).toDouble()));
    for (auto it = tokens.begin(); it != tokens.end(); ++it) answer.insert(it.key(), it.value());
  }
  return answer;
}

QJsonObject IdentityService::lookup(const QJsonObject& body) {
  const Account account = accountOfIdToken(body.value(QStringLiteral("idToken")));
  // validSince is the later of the creation second and tokensValidSince: created at 5000123 ms
  // with tokensValidSince 0, it is "5000". Times are sent as text, except passwordUpdatedAt.
  QJsonObject user{
      {QStringLiteral("localId"), account.uid},
      {QStringLiteral("emailVerified"), account.emailVerified},
      {QStringLiteral("providerUserInfo"), providerUserInfo(account)},
      {QStringLiteral("createdAt"), QString::number(account.createdAtMs)},
      {QStringLiteral("lastLoginAt"), QString::number(account.lastLoginAtMs)},
      {QStringLiteral("validSince"), QString::number(std::max(account.createdAtMs / 1000, account.tokensValidSince))},
      {QStringLiteral("disabled"), account.disabled}};
  insertIfSet(user, QStringLiteral("email"), account.email);
  insertIfSet(user, QStringLiteral("displayName"), account.displayName);
  insertIfSet(user, QStringLiteral("photoUrl"), account.photoUrl);
  // passwordUpdatedAt is sent as a number, and is left out when it is zero.
  if (account.passwordUpdatedAtMs != 0)
    user.insert(QStringLiteral("passwordUpdatedAt"), double(account.passwordUpdatedAtMs));
  return {{QStringLiteral("kind"), QStringLiteral("identitytoolkit#GetAccountInfoResponse")},
          {QStringLiteral("users"), QJsonArray{user}}};
}

QJsonObject IdentityService::refresh(const HttpRequest& request) {
  QString grantType;
  QString refreshToken;
  // A JSON body is read when the content type says so. Otherwise the body is read as a form, with
  // '+' turned into a space the same way as postBody.
  if (request.headers.value("content-type").startsWith("application/json")) {
    const QJsonObject body = parseIdentityBody(request.body);
    grantType = textField(body, QStringLiteral("grant_type"));
    refreshToken = textField(body, QStringLiteral("refresh_token"));
  } else {
    QString form = QString::fromUtf8(request.body);
    form.replace(QLatin1Char('+'), QStringLiteral("%20"));
    const QUrlQuery query(form);
    grantType = query.queryItemValue(QStringLiteral("grant_type"), QUrl::FullyDecoded);
    refreshToken = query.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded);
  }
  // Errors come in this order: missing grant type, wrong grant type, missing token, unknown token.
  if (grantType.isEmpty()) identityFail(QStringLiteral("MISSING_GRANT_TYPE"));
  if (grantType != QLatin1String("refresh_token")) identityFail(QStringLiteral("INVALID_GRANT_TYPE"));
  if (refreshToken.isEmpty()) identityFail(QStringLiteral("MISSING_REFRESH_TOKEN"));
  // The grant is found by the token's hash, the same hash issueTokens stored.
  const std::optional<RefreshGrant> grant = _storage.refreshGrant(refreshTokenHash(refreshToken));
  if (!grant) identityFail(QStringLiteral("INVALID_REFRESH_TOKEN"));
  const std::optional<Account> account = _storage.accountById(grant->uid);
  if (!account) identityFail(QStringLiteral("USER_NOT_FOUND"));
  if (account->disabled) identityFail(QStringLiteral("USER_DISABLED"));
  // Revoking an account's tokens forgets its sessions as well; a session that outlived a
  // revocation all the same is refused.
  if (grantedBeforeRevocation(*grant, *account)) identityFail(QStringLiteral("TOKEN_EXPIRED"));
  // The new ID token keeps the grant's provider and auth time. The refresh token is returned
  // unchanged, not replaced.
  const QString idToken = idTokenFor(*account, grant->provider, grant->authTime);
  return {{QStringLiteral("access_token"), idToken},
          {QStringLiteral("id_token"), idToken},
          {QStringLiteral("expires_in"), QString::number(kIdTokenLifetimeSeconds)},
          {QStringLiteral("token_type"), QStringLiteral("Bearer")},
          {QStringLiteral("refresh_token"), refreshToken},
          {QStringLiteral("user_id"), account->uid},
          {QStringLiteral("project_id"), _options.projectId}};
}

}  // namespace localcloud
