// Every write that localcloud acknowledged is still there after it is killed mid-stream.

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTest>
#include <QTimer>

#include "rest_client.h"
#include "support/localcloud_fixture.h"

using namespace orvessa::test;

// Kills the server partway through a stream of commits, restarts it, and checks that each
// acknowledged field, the account and its tokens all come back.
class TestLocalcloudDurability : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Rows set how many commits are kept outstanding at once; with four, up to three are still
  // unanswered when the kill comes.
  void acknowledgedWritesSurviveKill_data() {
    QTest::addColumn<int>("inFlight");
    QTest::addRow("one at a time") << 1;
    QTest::addRow("four at a time") << 4;
  }

  void acknowledgedWritesSurviveKill() {
    QFETCH(int, inFlight);
    constexpr int kKillAfter = 60;
    LocalcloudFixture cloud;
    QVERIFY2(cloud.start(), qPrintable(cloud.errorString()));
    RestClient rest(cloud);
    const RestReply account = rest.identity(QStringLiteral("accounts:signInWithIdp"),
                                            googleSignInBody(QStringLiteral("{\"sub\":\"durable\"}")));
    QCOMPARE(account.status, 200);
    const QString uid = account.json.value(QStringLiteral("localId")).toString();
    const QString idToken = account.json.value(QStringLiteral("idToken")).toString();
    const QString path = QStringLiteral("users/") + uid;

    // Only writes answered with 200 go in here; failed or unanswered ones are neither expected nor
    // checked after the restart.
    QSet<int> acknowledged;
    int next = 0;
    bool killed = false;
    QEventLoop loop;
    // Held in a std::function so the finished handler can call it again. Each call takes the next
    // number n and commits a write that touches only field fN, set to the text of n, through a
    // one-field mask.
    std::function<void()> sendOne = [&] {
      const int n = next++;
      const QString field = QStringLiteral("f%1").arg(n);
      const QStringList mask{field};
      const QJsonObject body{
          {QStringLiteral("writes"), QJsonArray{rest.updateWrite(path, stringFields({{field, QString::number(n)}}),
                                                                 &mask, {QStringLiteral("updatedAt")})}}};
      QNetworkReply* reply = rest.start("POST", rest.commitPath(), QJsonDocument(body).toJson(QJsonDocument::Compact),
                                        "application/json", idToken);
      QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply, n] {
        reply->deleteLater();
        // Replies that finish after the kill, such as those cut off by it, must neither count as
        // acknowledged nor start new commits.
        if (killed) return;
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) acknowledged.insert(n);
        if (acknowledged.size() >= kKillAfter) {
          // Killed while the other requests of the stream are still in flight.
          killed = true;
          cloud.kill();
          loop.quit();
          return;
        }
        // Each finished reply, whether 200 or not, starts exactly one new commit, so the number
        // outstanding stays at inFlight until the kill.
        sendOne();
      });
    };
    for (int i = 0; i < inFlight; ++i) sendOne();
    // If 60 acknowledgements never arrive within two minutes, the loop ends anyway and the killed
    // check below fails.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    QVERIFY(killed);
    QVERIFY(!cloud.isRunning());

    QVERIFY2(cloud.restart(), qPrintable(cloud.errorString()));
    const RestReply read = rest.getDocument(path, idToken);
    QCOMPARE(read.status, 200);
    const QJsonObject fields = read.json.value(QStringLiteral("fields")).toObject();
    // Each acknowledged fN must read back as the string of n; for example, f7 must read back as
    // "7".
    for (int n : std::as_const(acknowledged)) {
      const QString field = QStringLiteral("f%1").arg(n);
      QVERIFY2(fields.contains(field), qPrintable(field));
      QCOMPARE(fields.value(field).toObject().value(QStringLiteral("stringValue")).toString(), QString::number(n));
    }
    // Tokens and accounts live through the restart as well.
    QCOMPARE(rest.identity(QStringLiteral("accounts:lookup"), {{QStringLiteral("idToken"), idToken}}).status, 200);
    QCOMPARE(rest.refresh(account.json.value(QStringLiteral("refreshToken")).toString()).status, 200);
  }

  // A start stopped while it wrote its signing key leaves only the half-written file beside it;
  // the next start makes a whole key and serves.
  void partialSigningKeyDoesNotBlockTheNextStart() {
    LocalcloudFixture cloud;
    // A leftover temporary key file is planted before the server first starts.
    QFile partial(QDir(cloud.dataDir()).filePath(QStringLiteral("token-signing.key.new")));
    QVERIFY(partial.open(QIODevice::WriteOnly));
    partial.write("half");
    partial.close();
    QVERIFY2(cloud.start(), qPrintable(cloud.errorString()));
    QFile key(QDir(cloud.dataDir()).filePath(QStringLiteral("token-signing.key")));
    // A whole key is 32 bytes, so the 4-byte leftover was not taken as the key.
    QCOMPARE(key.size(), 32);
    // The leftover file is gone once start succeeds.
    QVERIFY(!partial.exists());
    // Neither group nor others may read the key file.
    QCOMPARE(key.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    RestClient rest(cloud);
    QCOMPARE(
        rest.identity(QStringLiteral("accounts:signInWithIdp"), googleSignInBody(QStringLiteral("{\"sub\":\"k\"}")))
            .status,
        200);
  }
};

QTEST_GUILESS_MAIN(TestLocalcloudDurability)
#include "tst_localcloud_durability.moc"
