// The store's transactions: the writes a request makes inside one are kept or dropped together,
// also those that are otherwise transactions of their own.

#include <QTemporaryDir>
#include <QTest>

#include "localcloud/storage.h"

using localcloud::Account;
using localcloud::InsertResult;
using localcloud::ProviderInfo;
using localcloud::RefreshGrant;
using localcloud::Storage;

namespace {

Account newAccount(const QString& uid) {
  Account account;
  account.uid = uid;
  account.email = uid + QStringLiteral("@example.com");
  account.createdAtMs = account.lastLoginAtMs = 1000;
  account.providers = {ProviderInfo{QStringLiteral("password"), account.email, account.email, {}, {}}};
  return account;
}

}  // namespace

class TestLocalcloudStorage : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    _dir = std::make_unique<QTemporaryDir>();
    _storage = std::make_unique<Storage>();
    QString error;
    QVERIFY2(_storage->open(_dir->path(), &error), qPrintable(error));
  }
  void cleanup() {
    // The store is released before its directory, so it is closed before the directory is deleted.
    _storage.reset();
    _dir.reset();
  }

  void writesInsideATransactionEndWithIt_data() {
    QTest::addColumn<bool>("committed");
    QTest::newRow("committed") << true;
    QTest::newRow("rolled back") << false;
  }
  void writesInsideATransactionEndWithIt() {
    QFETCH(bool, committed);
    // "kept" is inserted outside the transaction, so it survives a rollback. Its login time of
    // 1000 then shows whether the recordLogin inside was undone.
    QVERIFY(_storage->insertAccount(newAccount(QStringLiteral("kept"))) == InsertResult::Inserted);
    {
      Storage::Transaction transaction(*_storage);
      QVERIFY(transaction.isOpen());
      QVERIFY(_storage->insertAccount(newAccount(QStringLiteral("new"))) == InsertResult::Inserted);
      QVERIFY(_storage->recordLogin(QStringLiteral("kept"), 2000));
      QVERIFY(_storage->storeRefreshToken("hash",
                                          RefreshGrant{QStringLiteral("new"), QStringLiteral("password"), 2, 2000}));
      // Without commit(), leaving the scope drops all three writes, as the checks below show.
      if (committed) QVERIFY(transaction.commit());
    }
    QCOMPARE(_storage->accountById(QStringLiteral("new")).has_value(), committed);
    QCOMPARE(_storage->refreshGrant("hash").has_value(), committed);
    // The login time is 2000 if the transaction was committed and back to 1000 if it was rolled
    // back.
    QCOMPARE(_storage->accountById(QStringLiteral("kept"))->lastLoginAtMs, committed ? 2000 : 1000);
    // Outside a transaction each write stands on its own again.
    QVERIFY(_storage->recordLogin(QStringLiteral("kept"), 3000));
    QCOMPARE(_storage->accountById(QStringLiteral("kept"))->lastLoginAtMs, 3000);
  }

  void takenAddressInsideATransactionKeepsItOpen() {
    QVERIFY(_storage->insertAccount(newAccount(QStringLiteral("first"))) == InsertResult::Inserted);
    Account again = newAccount(QStringLiteral("second"));
    again.email = QStringLiteral("first@example.com");
    Storage::Transaction transaction(*_storage);
    // The taken address is reported as a result, not as a failure that ends the transaction.
    QVERIFY(_storage->insertAccount(again) == InsertResult::EmailTaken);
    QVERIFY(!_storage->accountById(QStringLiteral("second")).has_value());
    // The commit still succeeds after the refused insert, and the earlier account is unaffected.
    QVERIFY(transaction.commit());
    QVERIFY(_storage->accountById(QStringLiteral("first")).has_value());
  }

 private:
  std::unique_ptr<QTemporaryDir> _dir;
  std::unique_ptr<Storage> _storage;
};

QTEST_GUILESS_MAIN(TestLocalcloudStorage)
#include "tst_localcloud_storage.moc"
