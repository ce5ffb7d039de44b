/*
 * Keeps accounts, their sign-in providers, refresh-token sessions and documents in one SQLite
 * database on a Qt connection of its own. open takes an exclusive flock on a lock file in the data
 * folder, writes the process id into it, then opens the database, sets WAL, full sync, foreign
 * keys and a busy timeout, creates the tables and adds later columns. Multi-statement writes go
 * through inTransaction, which joins an open Storage::Transaction through _outerTransaction
 * instead of starting its own. Reads turn query columns into Account, RefreshGrant and
 * StoredDocument values by position, so each SELECT's column order must match its reader.
 */
#include "localcloud/storage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace localcloud {

namespace {

// Every statement is idempotent and runs on each open. The providers key (provider_id, raw_id)
// lets one provider identity belong to at most one account; position keeps the account's order of
// providers.
constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS accounts ("
    " uid TEXT PRIMARY KEY, email TEXT UNIQUE, email_verified INTEGER NOT NULL,"
    " display_name TEXT, photo_url TEXT,"
    " password_hash BLOB, password_salt BLOB, password_iterations INTEGER NOT NULL,"
    " created_at_ms INTEGER NOT NULL, last_login_at_ms INTEGER NOT NULL,"
    " password_updated_at_ms INTEGER NOT NULL, disabled INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS providers ("
    " uid TEXT NOT NULL REFERENCES accounts(uid), position INTEGER NOT NULL,"
    " provider_id TEXT NOT NULL, raw_id TEXT NOT NULL, email TEXT,"
    " display_name TEXT, photo_url TEXT,"
    " PRIMARY KEY (provider_id, raw_id))",
    "CREATE INDEX IF NOT EXISTS providers_by_uid ON providers(uid, position)",
    "CREATE TABLE IF NOT EXISTS refresh_tokens ("
    " token_hash BLOB PRIMARY KEY, uid TEXT NOT NULL, provider TEXT NOT NULL,"
    " auth_time INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS refresh_tokens_by_uid ON refresh_tokens(uid)",
    "CREATE TABLE IF NOT EXISTS documents ("
    " collection TEXT NOT NULL, id TEXT NOT NULL, fields TEXT NOT NULL,"
    " create_time TEXT NOT NULL, update_time TEXT NOT NULL,"
    " PRIMARY KEY (collection, id))",
};

// Columns added after the first version, with the value older rows get.
struct AddedColumn {
  const char* table;
  const char* column;
  const char* definition;
};
constexpr AddedColumn kAddedColumns[] = {
    {"accounts", "tokens_valid_since", "INTEGER NOT NULL DEFAULT 0"},
    {"refresh_tokens", "created_at_ms", "INTEGER NOT NULL DEFAULT 0"},
};

// An empty text is stored as SQL NULL, so accounts without an email do not collide on the UNIQUE
// email column, where SQLite lets NULLs repeat.
QVariant textOrNull(const QString& text) {
  return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

// Logs the failure so callers can return false without their own message.
bool run(QSqlQuery& query) {
  if (query.exec()) return true;
  qWarning("localcloud: database statement failed: %s", qPrintable(query.lastError().text()));
  return false;
}

// Expects the columns collection, id, fields, create_time, update_time in that order; fields text
// that is not a JSON object yields an empty object.
StoredDocument documentFrom(const QSqlQuery& query) {
  StoredDocument doc;
  doc.collection = query.value(0).toString();
  doc.id = query.value(1).toString();
  doc.fields = QJsonDocument::fromJson(query.value(2).toByteArray()).object();
  doc.createTime = query.value(3).toString();
  doc.updateTime = query.value(4).toString();
  return doc;
}

}  // namespace

// A fresh UUID as connection name keeps each Storage's connection apart in Qt's process-wide
// registry.
Storage::Storage() : _connectionName(QUuid::createUuid().toString()) {}

// The handle is dropped before removeDatabase because Qt's connection should have no QSqlDatabase
// still using it; closing the lock descriptor last releases the flock.
Storage::~Storage() {
  _db.close();
  _db = QSqlDatabase();
  QSqlDatabase::removeDatabase(_connectionName);
  if (_lockFd >= 0) ::close(_lockFd);
}

bool Storage::open(const QString& dir, QString* error) {
  if (!QDir().mkpath(dir)) {
    *error = QStringLiteral("cannot create the data folder");
    return false;
  }
  // Held for the life of the process; the system lets it go when the process ends, however.
  const QByteArray lockPath = QFile::encodeName(QDir(dir).filePath(QStringLiteral("localcloud.lock")));
  // O_CLOEXEC keeps child processes from inheriting the descriptor and with it the lock.
  _lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (_lockFd < 0) {
    *error = QStringLiteral("cannot open the lock file %1").arg(QString::fromLocal8Bit(lockPath));
    return false;
  }
  // LOCK_NB makes a held lock fail at once instead of waiting for the other process to end.
  if (::flock(_lockFd, LOCK_EX | LOCK_NB) != 0) {
    char owner[32] = {};
    // Reads at most 31 bytes so the buffer keeps its terminating zero; the holder wrote its
    // process id there.
    const ssize_t read = ::pread(_lockFd, owner, sizeof owner - 1, 0);
    *error = QStringLiteral("the data folder %1 is in use by another localcloud%2; stop it or choose another folder")
                 .arg(QDir(dir).absolutePath(),
                      read > 0 ? QStringLiteral(" (process %1)").arg(QString::fromLatin1(owner).trimmed()) : QString());
    ::close(_lockFd);
    _lockFd = -1;
    return false;
  }
  const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
  // Truncating first matters: writing "99\n" over an old "123456\n" without it would leave
  // "99\n456\n".
  if (::ftruncate(_lockFd, 0) != 0 || ::pwrite(_lockFd, pid.constData(), size_t(pid.size()), 0) != pid.size()) {
    *error = QStringLiteral("cannot write the lock file");
    return false;
  }
  _db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _connectionName);
  _db.setDatabaseName(QDir(dir).filePath(QStringLiteral("localcloud.sqlite")));
  if (!_db.open()) {
    *error = _db.lastError().text();
    return false;
  }
  QSqlQuery query(_db);
  // WAL with a full sync on every commit: an answered write is on disk even if the
  // process is killed right after.
  if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !query.next() ||
      query.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0) {
    *error = QStringLiteral("cannot switch the database to WAL");
    return false;
  }
  // foreign_keys is off per connection unless set; busy_timeout makes a statement wait up to 5000
  // ms for another connection's lock instead of failing at once.
  for (const char* pragma : {"PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON", "PRAGMA busy_timeout=5000"}) {
    if (!query.exec(QString::fromLatin1(pragma))) {
      *error = query.lastError().text();
      return false;
    }
  }
  for (const char* statement : kSchema) {
    if (!query.exec(QString::fromLatin1(statement))) {
      *error = query.lastError().text();
      return false;
    }
  }
  for (const AddedColumn& added : kAddedColumns) {
    // The names come from kAddedColumns, never from input; a returned row means the column already
    // exists.
    if (!query.exec(QStringLiteral("SELECT 1 FROM pragma_table_info('%1') WHERE name = '%2'")
                        .arg(QLatin1String(added.table), QLatin1String(added.column)))) {
      *error = query.lastError().text();
      return false;
    }
    if (query.next()) continue;
    if (!query.exec(
            QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                .arg(QLatin1String(added.table), QLatin1String(added.column), QLatin1String(added.definition)))) {
      *error = query.lastError().text();
      return false;
    }
  }
  return true;
}

// The condition is appended to the SQL as given and values are bound to its placeholders in order.
// A failed query, no matching row and a failed provider load all give nullopt alike.
std::optional<Account> Storage::accountWhere(const QString& condition, const QVariantList& values) {
  QSqlQuery query(_db);
  query.prepare(QStringLiteral("SELECT uid, email, email_verified, display_name, photo_url, password_hash,"
                               " password_salt, password_iterations, created_at_ms, last_login_at_ms,"
                               " password_updated_at_ms, disabled, tokens_valid_since FROM accounts WHERE ") +
                condition);
  for (const QVariant& value : values) query.addBindValue(value);
  if (!run(query) || !query.next()) return std::nullopt;
  Account account;
  account.uid = query.value(0).toString();
  account.email = query.value(1).toString();
  account.emailVerified = query.value(2).toBool();
  account.displayName = query.value(3).toString();
  account.photoUrl = query.value(4).toString();
  account.passwordHash = query.value(5).toByteArray();
  account.passwordSalt = query.value(6).toByteArray();
  account.passwordIterations = query.value(7).toInt();
  account.createdAtMs = query.value(8).toLongLong();
  account.lastLoginAtMs = query.value(9).toLongLong();
  account.passwordUpdatedAtMs = query.value(10).toLongLong();
  account.disabled = query.value(11).toBool();
  account.tokensValidSince = query.value(12).toLongLong();
  if (!loadProviders(account)) return std::nullopt;
  return account;
}

// Appends to account.providers in stored position order, so the account should arrive without
// providers.
bool Storage::loadProviders(Account& account) {
  QSqlQuery query(_db);
  query.prepare(
      QStringLiteral("SELECT provider_id, raw_id, email, display_name, photo_url FROM providers"
                     " WHERE uid = ? ORDER BY position"));
  query.addBindValue(account.uid);
  if (!run(query)) return false;
  while (query.next()) {
    account.providers.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                              query.value(3).toString(), query.value(4).toString()});
  }
  return true;
}

std::optional<Account> Storage::accountById(const QString& uid) {
  return accountWhere(QStringLiteral("uid = ?"), {uid});
}

std::optional<Account> Storage::accountByEmail(const QString& email) {
  return accountWhere(QStringLiteral("email = ?"), {email});
}

// When no provider matches, the subquery yields NULL, uid = NULL matches no row and the result is
// nullopt.
std::optional<Account> Storage::accountByProvider(const QString& providerId, const QString& rawId) {
  return accountWhere(QStringLiteral("uid = (SELECT uid FROM providers WHERE provider_id = ? AND raw_id = ?)"),
                      {providerId, rawId});
}

// Replaces the account's whole provider list: deletes every row, then inserts each entry with its
// list index as position. Both callers run it inside inTransaction, so a failing insert, such as a
// (provider_id, raw_id) already owned by another account, leaves the old rows.
bool Storage::writeProviders(const Account& account) {
  QSqlQuery remove(_db);
  remove.prepare(QStringLiteral("DELETE FROM providers WHERE uid = ?"));
  remove.addBindValue(account.uid);
  if (!run(remove)) return false;
  for (qsizetype i = 0; i < account.providers.size(); ++i) {
    const ProviderInfo& p = account.providers[i];
    QSqlQuery insert(_db);
    insert.prepare(
        QStringLiteral("INSERT INTO providers (uid, position, provider_id, raw_id, email, display_name,"
                       " photo_url) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    for (const QVariant& v :
         QVariantList{account.uid, int(i), p.providerId, p.rawId, p.email, p.displayName, p.photoUrl})
      insert.addBindValue(v);
    if (!run(insert)) return false;
  }
  return true;
}

InsertResult Storage::insertAccount(const Account& account) {
  QSqlQuery query(_db);
  // INSERT ... SELECT ... WHERE inserts only when the email is NULL or no account already has it;
  // otherwise no row is inserted and no error is raised.
  query.prepare(
      QStringLiteral("INSERT INTO accounts (uid, email, email_verified, display_name, photo_url,"
                     " password_hash, password_salt, password_iterations, created_at_ms,"
                     " last_login_at_ms, password_updated_at_ms, disabled)"
                     " SELECT ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?"
                     " WHERE ? IS NULL OR NOT EXISTS (SELECT 1 FROM accounts WHERE email = ?)"));
  const QVariant email = textOrNull(account.email);
  // Fourteen values: the twelve columns, then the email twice for the two placeholders of the
  // WHERE clause; tokens_valid_since takes its default of 0.
  for (const QVariant& v :
       QVariantList{account.uid, email, account.emailVerified, account.displayName, account.photoUrl,
                    account.passwordHash, account.passwordSalt, account.passwordIterations, account.createdAtMs,
                    account.lastLoginAtMs, account.passwordUpdatedAtMs, account.disabled, email, email})
    query.addBindValue(v);
  InsertResult result = InsertResult::Failed;
  const bool inserted = inTransaction([&] {
    if (!run(query)) return false;
    // Zero affected rows means the WHERE clause found the email taken; returning false rolls back
    // so no providers are written.
    if (query.numRowsAffected() != 1) {
      result = InsertResult::EmailTaken;
      return false;
    }
    return writeProviders(account);
  });
  // result stays Failed for a statement or provider failure and EmailTaken only for the case
  // above.
  return inserted ? InsertResult::Inserted : result;
}

template <typename Work>
bool Storage::inTransaction(Work work) {
  // Inside a Transaction, the work is part of it: it commits or rolls back as a whole.
  if (_outerTransaction) return work();
  // Inside an open Transaction, work is returned as is: a false result is not rolled back here but
  // by that Transaction's destructor unless it is committed.
  if (!_db.transaction()) return false;
  // A failed commit is rolled back too, so a false result never leaves a transaction open.
  if (!work() || !_db.commit()) {
    _db.rollback();
    return false;
  }
  return true;
}

bool Storage::updateAccount(const Account& account) {
  return inTransaction([&] { return writeAccount(account); });
}

bool Storage::updateAccountAtSignIn(const Account& account, qint64 loginAtMs, bool revokeSessions) {
  return inTransaction([&] {
    // The chain stops at the first failure, and the rollback then undoes the earlier steps
    // together.
    return writeAccount(account) && recordLogin(account.uid, loginAtMs) &&
           (!revokeSessions || revokeRefreshTokens(account.uid));
  });
}

bool Storage::writeAccount(const Account& account) {
  QSqlQuery query(_db);
  // Leaves uid, email, created_at_ms, last_login_at_ms, password_updated_at_ms and disabled as
  // stored.
  query.prepare(
      QStringLiteral("UPDATE accounts SET email_verified = ?, display_name = ?, photo_url = ?,"
                     " password_hash = ?, password_salt = ?, password_iterations = ?, tokens_valid_since = ?"
                     " WHERE uid = ?"));
  for (const QVariant& v :
       QVariantList{account.emailVerified, account.displayName, account.photoUrl, account.passwordHash,
                    account.passwordSalt, account.passwordIterations, account.tokensValidSince, account.uid})
    query.addBindValue(v);
  return run(query) && writeProviders(account);
}

bool Storage::recordLogin(const QString& uid, qint64 atMs) {
  QSqlQuery query(_db);
  query.prepare(QStringLiteral("UPDATE accounts SET last_login_at_ms = ? WHERE uid = ?"));
  query.addBindValue(atMs);
  query.addBindValue(uid);
  return run(query);
}

// The insert and the prune run in one transaction, so the new token counts among the newest kept.
// Example: with 20 sessions stored, a 21st insert is followed by deleting the oldest one.
bool Storage::storeRefreshToken(const QByteArray& tokenHash, const RefreshGrant& grant) {
  QSqlQuery query(_db);
  query.prepare(
      QStringLiteral("INSERT INTO refresh_tokens (token_hash, uid, provider, auth_time, created_at_ms)"
                     " VALUES (?, ?, ?, ?, ?)"));
  for (const QVariant& v : QVariantList{tokenHash, grant.uid, grant.provider, grant.authTime, grant.createdAtMs})
    query.addBindValue(v);
  QSqlQuery prune(_db);
  // rowid breaks ties between tokens created in the same millisecond, newest row first.
  prune.prepare(
      QStringLiteral("DELETE FROM refresh_tokens WHERE uid = ? AND rowid NOT IN (SELECT rowid FROM refresh_tokens"
                     " WHERE uid = ? ORDER BY created_at_ms DESC, rowid DESC LIMIT ?)"));
  // The uid is bound twice, once for the outer DELETE and once for the subquery.
  for (const QVariant& v : QVariantList{grant.uid, grant.uid, kMaxSessionsPerAccount}) prune.addBindValue(v);
  return inTransaction([&] { return run(query) && run(prune); });
}

std::optional<RefreshGrant> Storage::refreshGrant(const QByteArray& tokenHash) {
  QSqlQuery query(_db);
  query.prepare(
      QStringLiteral("SELECT uid, provider, auth_time, created_at_ms FROM refresh_tokens WHERE token_hash = ?"));
  query.addBindValue(tokenHash);
  if (!run(query) || !query.next()) return std::nullopt;
  return RefreshGrant{query.value(0).toString(), query.value(1).toString(), query.value(2).toLongLong(),
                      query.value(3).toLongLong()};
}

bool Storage::revokeRefreshTokens(const QString& uid) {
  QSqlQuery query(_db);
  query.prepare(QStringLiteral("DELETE FROM refresh_tokens WHERE uid = ?"));
  query.addBindValue(uid);
  return run(query);
}

std::optional<StoredDocument> Storage::document(const QString& collection, const QString& id) {
  QSqlQuery query(_db);
  query.prepare(
      QStringLiteral("SELECT collection, id, fields, create_time, update_time FROM documents"
                     " WHERE collection = ? AND id = ?"));
  query.addBindValue(collection);
  query.addBindValue(id);
  if (!run(query) || !query.next()) return std::nullopt;
  return documentFrom(query);
}

// Pages by id: the next page passes the last id seen. Example: ids a, b, c with afterId a and
// limit 2 give b and c. nullopt marks a failed query, apart from an empty page.
std::optional<QList<StoredDocument>> Storage::documents(const QString& collection, const QString& afterId, int limit) {
  QSqlQuery query(_db);
  query.prepare(
      QStringLiteral("SELECT collection, id, fields, create_time, update_time FROM documents"
                     " WHERE collection = ? AND id > COALESCE(?, '') ORDER BY id LIMIT ?"));
  query.addBindValue(collection);
  query.addBindValue(afterId);
  query.addBindValue(limit);
  if (!run(query)) return std::nullopt;
  QList<StoredDocument> list;
  while (query.next()) list.append(documentFrom(query));
  return list;
}

Storage::Transaction::Transaction(Storage& storage) : _storage(storage) {
  QSqlQuery query(_storage._db);
  // BEGIN IMMEDIATE takes the write lock at once, so what is read under the transaction cannot be
  // changed by another connection before it ends.
  _open = query.exec(QStringLiteral("BEGIN IMMEDIATE"));
  if (!_open) qWarning("localcloud: cannot begin a transaction: %s", qPrintable(query.lastError().text()));
  // Set only when the begin succeeded, so a failed Transaction leaves later writes in transactions
  // of their own.
  _storage._outerTransaction = _open;
}

Storage::Transaction::~Transaction() {
  // A committed or never-opened transaction has nothing to roll back.
  if (!_open) return;
  _storage._outerTransaction = false;
  QSqlQuery query(_storage._db);
  query.exec(QStringLiteral("ROLLBACK"));
}

bool Storage::Transaction::commit() {
  // After a commit _open is false, so a second commit fails.
  if (!_open) return false;
  QSqlQuery query(_storage._db);
  if (!query.exec(QStringLiteral("COMMIT"))) {
    qWarning("localcloud: cannot commit: %s", qPrintable(query.lastError().text()));
    // A failed commit keeps _open, so the destructor still rolls back.
    return false;
  }
  _open = false;
  _storage._outerTransaction = false;
  return true;
}

// One prepared statement is bound again by position for each write. INSERT OR REPLACE replaces the
// whole row for its (collection, id), and fields are stored as compact JSON text. Writing stops at
// the first failure; without an open Transaction the earlier writes stay stored.
bool Storage::putDocuments(const QList<DocumentWrite>& writes) {
  QSqlQuery query(_db);
  query.prepare(
      QStringLiteral("INSERT OR REPLACE INTO documents (collection, id, fields, create_time,"
                     " update_time) VALUES (?, ?, ?, ?, ?)"));
  for (const DocumentWrite& write : writes) {
    const QVariantList values{write.collection, write.id, QJsonDocument(write.fields).toJson(QJsonDocument::Compact),
                              write.createTime, write.updateTime};
    for (int i = 0; i < values.size(); ++i) query.bindValue(i, values[i]);
    if (!run(query)) return false;
  }
  return true;
}

}  // namespace localcloud
