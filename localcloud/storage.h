#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace localcloud {

// One sign-in method of an account ("password" or "google.com").
struct ProviderInfo {
  QString providerId;
  QString rawId;
  QString email;
  QString displayName;
  QString photoUrl;
};

struct Account {
  QString uid;
  QString email;  // lower case; empty when the account has none
  bool emailVerified = false;
  QString displayName;
  QString photoUrl;
  QByteArray passwordHash;  // empty for an account without a password
  QByteArray passwordSalt;
  int passwordIterations = 0;
  qint64 createdAtMs = 0;
  qint64 lastLoginAtMs = 0;
  qint64 passwordUpdatedAtMs = 0;
  bool disabled = false;
  // ID tokens issued (iat) before this second are revoked; 0 when none were.
  qint64 tokensValidSince = 0;
  QList<ProviderInfo> providers;
};

// Whether a verified ID token's claims predate the account's last revocation of its tokens.
inline bool issuedBeforeRevocation(const QJsonObject& claims, const Account& account) {
  return qint64(claims.value(QStringLiteral("iat")).toDouble()) < account.tokensValidSince;
}

struct RefreshGrant {
  QString uid;
  QString provider;
  qint64 authTime = 0;
  // When the session began; one that began before the account's last revocation (its
  // tokensValidSince) is revoked.
  qint64 createdAtMs = 0;
};

// Whether a session's grant predates the account's last revocation of its tokens.
inline bool grantedBeforeRevocation(const RefreshGrant& grant, const Account& account) {
  return grant.createdAtMs < account.tokensValidSince * 1000;
}

struct StoredDocument {
  QString collection;  // path of the collection below "documents", e.g. "users"
  QString id;
  QJsonObject fields;  // values in the wire form
  QString createTime;
  QString updateTime;
};

// One document write of a commit, already resolved to the document's new state.
struct DocumentWrite {
  QString collection;
  QString id;
  QJsonObject fields;
  QString createTime;  // kept from the stored document, or the commit time for a new one
  QString updateTime;
};

enum class InsertResult { Inserted, EmailTaken, Failed };

// Sessions (refresh tokens) kept per account: a sign-in beyond them ends the oldest.
inline constexpr int kMaxSessionsPerAccount = 20;

// Everything localcloud keeps, in one SQLite file. Every write is committed with a full sync
// before the request that made it is answered.
class Storage {
 public:
  Storage();
  ~Storage();
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  // Takes the data folder for this process alone (a second localcloud on it would lose writes)
  // and opens or creates the database there; false with the reason in *error.
  bool open(const QString& dir, QString* error);

  // An immediate transaction: from its start no other connection writes until it ends.
  // Rolled back unless committed. The writes made while it is open, each of which is otherwise a
  // transaction of its own, become part of it.
  class Transaction {
   public:
    explicit Transaction(Storage& storage);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool isOpen() const { return _open; }
    bool commit();

   private:
    Storage& _storage;
    bool _open = false;
  };

  std::optional<Account> accountById(const QString& uid);
  std::optional<Account> accountByEmail(const QString& email);
  std::optional<Account> accountByProvider(const QString& providerId, const QString& rawId);
  InsertResult insertAccount(const Account& account);
  // Writes the account's profile fields, password, revocation time and provider entries.
  bool updateAccount(const Account& account);
  bool recordLogin(const QString& uid, qint64 atMs);
  // A sign-in that changes the account: writes it as updateAccount does, records the login and,
  // with `revokeSessions`, forgets every refresh token of it, all in one transaction, so that a
  // revocation is never stored without the change that made it, nor the change without it.
  bool updateAccountAtSignIn(const Account& account, qint64 loginAtMs, bool revokeSessions);

  // Stores a new session's refresh token and forgets the account's oldest ones beyond the
  // newest kMaxSessionsPerAccount.
  bool storeRefreshToken(const QByteArray& tokenHash, const RefreshGrant& grant);
  std::optional<RefreshGrant> refreshGrant(const QByteArray& tokenHash);

  std::optional<StoredDocument> document(const QString& collection, const QString& id);
  // Documents of a collection in id order, starting after afterId.
  std::optional<QList<StoredDocument>> documents(const QString& collection, const QString& afterId, int limit);
  // Stores the documents' new states; inside a Transaction, which makes them all or none.
  bool putDocuments(const QList<DocumentWrite>& writes);

 private:
  std::optional<Account> accountWhere(const QString& condition, const QVariantList& values);
  // Runs `work` in a transaction, committed when it succeeds and rolled back when not.
  template <typename Work>
  bool inTransaction(Work work);
  bool writeAccount(const Account& account);
  bool revokeRefreshTokens(const QString& uid);
  bool loadProviders(Account& account);
  bool writeProviders(const Account& account);

  QString _connectionName;
  QSqlDatabase _db;
  bool _outerTransaction = false;
  int _lockFd = -1;
};

}  // namespace localcloud
