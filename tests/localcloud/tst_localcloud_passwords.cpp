// Passwords: derived with PBKDF2-HMAC-SHA256 in the stored format of earlier versions, texts
// that are not valid UTF-16 refused, and wrong passwords limited per account and per client,
// against the real localcloud program.

#include <QDir>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTest>
#include <QtNetwork/QPasswordDigestor>

#include "localcloud/attempt_limiter.h"
#include "localcloud/crypto.h"
#include "rest_client.h"
#include "support/localcloud_fixture.h"

using namespace orvessa::test;

namespace {

// Builds password sign-in bodies and sends them to a running localcloud, either through RestClient
// or over a raw socket bound to a chosen loopback source address. The test class checks
// localcloud::passwordKey against fixed hex keys and against QPasswordDigestor, seeds an account
// row directly into the SQLite file as an earlier version would have stored it, and checks that
// texts with unpaired surrogates are refused. Further tests start the fixture with lower limits on
// failed sign-ins and count the answers. The surrogate test shares one fixture across its rows:
// the first row starts it lazily, and each row signs up a fresh address.
QJsonObject credentials(const QString& email, const QString& password) {
  return {{QStringLiteral("email"), email},
          {QStringLiteral("password"), password},
          {QStringLiteral("returnSecureToken"), true}};
}

// Sends the credentials body to the accounts:signInWithPassword call, with returnSecureToken set
// to true.
RestReply signInWithPassword(RestClient& rest, const QString& email, const QString& password) {
  return rest.identity(QStringLiteral("accounts:signInWithPassword"), credentials(email, password));
}

// Tests match this by prefix with startsWith, so any text the server adds after the code does not
// break the comparison.
const QString kTooMany = QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER");

// A password sign-in sent from the loopback address `from`, on a connection of its own; the
// error message of the answer, or "OK".
QString signInFrom(const QHostAddress& from, quint16 port, const QString& email, const QString& password) {
  // The socket is bound before it connects so that the server sees `from` as the peer address.
  // Port 0 lets the system pick the local port.
  QTcpSocket socket;
  // The failure text here is not an error message the server could return, so the caller's
  // comparison fails and shows the reason.
  if (!socket.bind(from, 0)) return QStringLiteral("cannot bind ") + from.toString();
  socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  if (!socket.waitForConnected(30000)) return QStringLiteral("cannot connect");
  const QByteArray body = QJsonDocument(credentials(email, password)).toJson(QJsonDocument::Compact);
  // The request is written by hand because RestClient cannot choose the source address.
  // "Connection: close" makes the server end the connection after answering, which ends the read
  // loop below. Content-Length is the byte size of the compact JSON body.
  socket.write("POST /identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=k HTTP/1.1\r\n"
               "Host: 127.0.0.1\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body);
  QByteArray answer;
  while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(30000)) answer += socket.readAll();
  // Collects any bytes that were still buffered when the loop stopped on disconnect.
  answer += socket.readAll();
  // Only the status line is checked for success; a success answer is reported as "OK" without
  // parsing its body.
  if (answer.startsWith("HTTP/1.1 200")) return QStringLiteral("OK");
  // The JSON body starts after the first blank line, and the 4 skips the "\r\n\r\n" that marks it.
  const QJsonObject json = QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object();
  // Returns an empty string when the answer has no error.message, so an unexpected answer fails
  // the caller's comparison.
  return json.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
}

}  // namespace

class TestLocalcloudPasswords : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Published PBKDF2-HMAC-SHA256 vectors, and the same keys as Qt's own implementation, which
  // made the stored hashes of earlier versions.
  void keyDerivation_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<int>("iterations");
    QTest::addColumn<QByteArray>("expected");  // hex; empty: compare with Qt's
    QTest::addRow("1 round") << QStringLiteral("password") << QByteArray("salt") << 1
                             << QByteArray("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
    QTest::addRow("2 rounds") << QStringLiteral("password") << QByteArray("salt") << 2
                              << QByteArray("ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43");
    QTest::addRow("4096 rounds") << QStringLiteral("password") << QByteArray("salt") << 4096
                                 << QByteArray("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
    // The salt length 6 is given explicitly because the salt starts with a zero byte, and a plain
    // C-string constructor would stop there and give an empty salt.
    QTest::addRow("non-ASCII, as Qt") << QStringLiteral("كلمة-סיסמה-\U0001F511") << QByteArray("\x00\x01salt", 6)
                                      << 1000 << QByteArray();
    // Uses 100000 iterations, the same count as the row seeded in
    // accountOfAnEarlierVersionSignsIn, with a 16-byte salt of 0x7f.
    QTest::addRow("100,000 rounds, as Qt")
        << QStringLiteral("secret12") << QByteArray(16, '\x7f') << 100000 << QByteArray();
  }

  void keyDerivation() {
    QFETCH(QString, password);
    QFETCH(QByteArray, salt);
    QFETCH(int, iterations);
    QFETCH(QByteArray, expected);
    // The result must equal both the published vectors and Qt's derivation for every row.
    const QByteArray key = localcloud::passwordKey(password, salt, iterations);
    if (expected.isEmpty()) {
      // Qt is given the password as UTF-8 and a 32-byte length, so passwordKey must encode the
      // text the same way and yield 32 bytes.
      QCOMPARE(key,
               QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, 32));
    } else {
      // The key is compared in hex so that a mismatch prints readable values.
      QCOMPARE(key.toHex(), expected);
    }
  }

  // An account whose key an earlier version stored (Qt's PBKDF2) still signs in.
  void accountOfAnEarlierVersionSignsIn() {
    LocalcloudFixture cloud;
    // The first start creates the data directory and its database. The kill then stops the server
    // before rows are written into the file directly.
    QVERIFY2(cloud.start(), qPrintable(cloud.errorString()));
    cloud.kill();
    {
      // A named connection is used so the default one is untouched. It is removed only after the
      // scope ends, once no QSqlDatabase handle to it remains.
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("earlier"));
      db.setDatabaseName(QDir(cloud.dataDir()).filePath(QStringLiteral("localcloud.sqlite")));
      QVERIFY(db.open());
      const QByteArray salt("0123456789abcdef");
      const QByteArray key =
          QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, "old-pass-\xc3\xa9", salt, 100000, 32);
      QSqlQuery insert(db);
      QVERIFY(insert.prepare(QStringLiteral(
          "INSERT INTO accounts (uid, email, email_verified, display_name, photo_url, password_hash, password_salt,"
          " password_iterations, created_at_ms, last_login_at_ms, password_updated_at_ms, disabled)"
          " VALUES ('earlier-uid', 'earlier@example.com', 0, '', '', ?, ?, 100000, 1, 1, 1, 0)")));
      insert.addBindValue(key);
      insert.addBindValue(salt);
      QVERIFY(insert.exec());
      // The providers row links the password provider to the account's uid and address.
      QVERIFY(QSqlQuery(db).exec(QStringLiteral(
          "INSERT INTO providers (uid, position, provider_id, raw_id, email, display_name, photo_url)"
          " VALUES ('earlier-uid', 0, 'password', 'earlier@example.com', 'earlier@example.com', '', '')")));
      db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("earlier"));
    // The restarted server must read the hand-written rows.
    QVERIFY2(cloud.restart(), qPrintable(cloud.errorString()));
    RestClient rest(cloud);
    const RestReply right =
        signInWithPassword(rest, QStringLiteral("earlier@example.com"), QStringLiteral("old-pass-\u00e9"));
    QCOMPARE(right.status, 200);
    QCOMPARE(right.json.value(QStringLiteral("localId")).toString(), QStringLiteral("earlier-uid"));
    // This password differs from the right one only in the accent, so the check covers the whole
    // UTF-8 text and not only its ASCII part.
    QCOMPARE(
        signInWithPassword(rest, QStringLiteral("earlier@example.com"), QStringLiteral("old-pass-e")).errorMessage(),
        QStringLiteral("INVALID_PASSWORD"));
  }

  // "\ud800" six times once became "??????" before hashing, so both opened one account.
  void unpairedSurrogatesAreRefused_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::addRow("high surrogates") << QString(6, QChar(0xd800)) << false;
    QTest::addRow("low surrogates") << QString(6, QChar(0xdc00)) << false;
    // A low surrogate followed by a high one is not a pair, even though both halves are present.
    QTest::addRow("pair reversed") << QStringLiteral("secret") + QChar(0xdc00) + QChar(0xd800) << false;
    // A trailing high surrogate has no low half to pair with.
    QTest::addRow("high at the end") << QStringLiteral("secret") + QChar(0xd83d) << false;
    QTest::addRow("pairs") << QStringLiteral("\U0001F511\U0001F512\U0001F513") << true;
  }

  void unpairedSurrogatesAreRefused() {
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    if (!_cloud.isRunning()) {
      QVERIFY2(_cloud.start(), qPrintable(_cloud.errorString()));
      _rest = std::make_unique<RestClient>(_cloud);
      QCOMPARE(_rest
                   ->identity(QStringLiteral("accounts:signUp"),
                              credentials(QStringLiteral("marks@example.com"), QStringLiteral("??????")))
                   .status,
               200);
    }
    // Each row gets its own address (surrogate1@, surrogate2@, …), so sign-up never fails as a
    // taken address.
    const QString email = QStringLiteral("surrogate%1@example.com").arg(++_accounts);
    const RestReply signUp = _rest->identity(QStringLiteral("accounts:signUp"), credentials(email, password));
    const RestReply other = signInWithPassword(*_rest, QStringLiteral("marks@example.com"), password);
    if (accepted) {
      QCOMPARE(signUp.status, 200);
      QCOMPARE(other.errorMessage(), QStringLiteral("INVALID_PASSWORD"));
      return;
    }
    QCOMPARE(signUp.status, 400);
    QCOMPARE(signUp.errorStatus(), QStringLiteral("INVALID_ARGUMENT"));
    QVERIFY2(signUp.errorMessage().contains(QStringLiteral("unpaired surrogate")), qPrintable(signUp.errorMessage()));
    QCOMPARE(other.status, 400);
    QCOMPARE(other.errorStatus(), QStringLiteral("INVALID_ARGUMENT"));
  }

  // Wrong passwords are limited per account, then per client; right ones never use up the
  // allowance, and a limited account refuses even its right password for a while.
  void wrongPasswordsAreLimited() {
    // The per-account limit is 3 and the per-client limit is 5.
    LocalcloudFixture cloud(
        LocalcloudFixture::Options{{},
                                   {},
                                   true,
                                   {QStringLiteral("--failed-sign-ins-per-account"), QStringLiteral("3"),
                                    QStringLiteral("--failed-sign-ins-per-client"), QStringLiteral("5")}});
    QVERIFY2(cloud.start(), qPrintable(cloud.errorString()));
    RestClient rest(cloud);
    const QString right = QStringLiteral("right-pass");
    for (const char* name : {"a", "b", "c"})
      QVERIFY(!rest.signUp(QString::fromLatin1(name) + QStringLiteral("@example.com"), right).isEmpty());
    const QString a = QStringLiteral("a@example.com");
    const QString b = QStringLiteral("b@example.com");
    const QString c = QStringLiteral("c@example.com");

    // Twenty right passwords are more than either limit, so they show that successes are not
    // counted.
    for (int i = 0; i < 20; ++i) QCOMPARE(signInWithPassword(rest, a, right).status, 200);
    // These three failures reach the account limit of a while the client total is 3.
    for (int i = 0; i < 3; ++i)
      QCOMPARE(signInWithPassword(rest, a, QStringLiteral("wrong")).errorMessage(), QStringLiteral("INVALID_PASSWORD"));
    // Now even the right password is refused, and no token is issued.
    const RestReply locked = signInWithPassword(rest, a, right);
    QCOMPARE(locked.status, 400);
    QVERIFY2(locked.errorMessage().startsWith(kTooMany), qPrintable(locked.errorMessage()));
    QVERIFY(!locked.json.contains(QStringLiteral("idToken")));
    // Another account of the same client still signs in.
    QCOMPARE(signInWithPassword(rest, b, right).status, 200);

    // Two more failures use up the client's five.
    QCOMPARE(signInWithPassword(rest, b, QStringLiteral("wrong")).errorMessage(), QStringLiteral("INVALID_PASSWORD"));
    // An unknown address counts as a client failure too. With 3 on a and 1 on b, this is the
    // fifth.
    QCOMPARE(signInWithPassword(rest, QStringLiteral("nobody@example.com"), right).errorMessage(),
             QStringLiteral("EMAIL_NOT_FOUND"));
    // c has never failed, so this refusal can only come from the client limit.
    const RestReply client = signInWithPassword(rest, c, right);
    QCOMPARE(client.status, 400);
    QVERIFY2(client.errorMessage().startsWith(kTooMany), qPrintable(client.errorMessage()));
  }

  // Every address of the loopback network, and its IPv4-mapped IPv6 form, is one client: a
  // program on this machine could send from any of them.
  void clientKeys_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("oneClient");
    const QString loopback = QStringLiteral("127.0.0.1");
    QTest::addRow("127.0.0.2") << loopback << QStringLiteral("127.0.0.2") << true;
    QTest::addRow("127.255.255.254") << loopback << QStringLiteral("127.255.255.254") << true;
    QTest::addRow("::1") << loopback << QStringLiteral("::1") << true;
    QTest::addRow("::ffff:127.0.0.1") << loopback << QStringLiteral("::ffff:127.0.0.1") << true;
    QTest::addRow("::ffff:127.1.2.3") << loopback << QStringLiteral("::ffff:127.1.2.3") << true;
    QTest::addRow("mapped and plain IPv4") << QStringLiteral("::ffff:192.0.2.7") << QStringLiteral("192.0.2.7") << true;
    QTest::addRow("loopback and another") << loopback << QStringLiteral("192.0.2.7") << false;
    QTest::addRow("two IPv4 addresses") << QStringLiteral("192.0.2.7") << QStringLiteral("192.0.2.8") << false;
    QTest::addRow("two IPv6 addresses") << QStringLiteral("2001:db8::1") << QStringLiteral("2001:db8::2") << false;
  }

  void clientKeys() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, oneClient);
    // Only the equality of the two keys is checked, not their values.
    QCOMPARE(localcloud::clientKey(QHostAddress(first)) == localcloud::clientKey(QHostAddress(second)), oneClient);
  }

  // Failures sent from 127.0.0.2, 127.0.0.3 and 127.0.0.4 use up one client's allowance, which
  // then holds for 127.0.0.5 and 127.0.0.1 as well.
  void clientLimitHoldsAcrossLoopbackAddresses() {
    LocalcloudFixture cloud(LocalcloudFixture::Options{
        {}, {}, true, {QStringLiteral("--failed-sign-ins-per-client"), QStringLiteral("3")}});
    QVERIFY2(cloud.start(), qPrintable(cloud.errorString()));
    RestClient rest(cloud);
    const QString right = QStringLiteral("right-pass");
    const QString email = QStringLiteral("many@example.com");
    QVERIFY(!rest.signUp(email, right).isEmpty());
    // Each failure comes from a different loopback source address. If the client key followed the
    // exact address, no source would reach the limit of 3.
    for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4"})
      QCOMPARE(signInFrom(QHostAddress(QString::fromLatin1(from)), cloud.port(), email, QStringLiteral("wrong")),
               QStringLiteral("INVALID_PASSWORD"));
    for (const char* from : {"127.0.0.5", "127.0.0.1"}) {
      const QString refused = signInFrom(QHostAddress(QString::fromLatin1(from)), cloud.port(), email, right);
      QVERIFY2(refused.startsWith(kTooMany), qPrintable(refused));
    }
  }

  // Attempts in flight count at once: of many sent together, only the allowance is checked.
  void attemptsInFlightCount() {
    LocalcloudFixture cloud(LocalcloudFixture::Options{
        {}, {}, true, {QStringLiteral("--failed-sign-ins-per-account"), QStringLiteral("3")}});
    QVERIFY2(cloud.start(), qPrintable(cloud.errorString()));
    RestClient rest(cloud);
    const QString email = QStringLiteral("crowd@example.com");
    QVERIFY(!rest.signUp(email, QStringLiteral("right-pass")).isEmpty());
    const QByteArray body =
        QJsonDocument(credentials(email, QStringLiteral("wrong-pass"))).toJson(QJsonDocument::Compact);
    QList<QNetworkReply*> replies;
    // All 24 requests are started before any reply is awaited, so they are in flight together.
    for (int i = 0; i < 24; ++i)
      replies.append(rest.start("POST", rest.identityPath(QStringLiteral("accounts:signInWithPassword")), body,
                                "application/json", {}));
    int checked = 0;
    int refused = 0;
    // Replies are finished in the order they were started. Each is counted either as checked or as
    // refused.
    for (QNetworkReply* reply : std::as_const(replies)) {
      const RestReply answer = RestClient::finish(reply);
      if (answer.errorMessage() == QLatin1String("INVALID_PASSWORD")) ++checked;
      if (answer.errorMessage().startsWith(kTooMany)) ++refused;
    }
    // 3 checked plus 21 refused accounts for all 24 replies, so only the account allowance of 3
    // reached the password check.
    QCOMPARE(checked, 3);
    QCOMPARE(refused, 21);
  }

 private:
  // Shared by the rows of unpairedSurrogatesAreRefused and started by the first of them. isRunning
  // is what tells a row whether to start it.
  LocalcloudFixture _cloud;
  // Created once the shared server is running, and used by every later row.
  std::unique_ptr<RestClient> _rest;
  int _accounts = 0;
};

QTEST_GUILESS_MAIN(TestLocalcloudPasswords)
#include "tst_localcloud_passwords.moc"
