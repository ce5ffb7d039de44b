// What one commit may cost, and what the database refuses as the hosted one does, against the
// real localcloud program; and one data folder for one localcloud at a time.

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

#include "rest_client.h"
#include "support/localcloud_fixture.h"

using namespace orvessa::test;

namespace {

// The uid and ID token from one sign-in, the two things each test needs to address and write the
// account's own document.
struct Account {
  QString uid;
  QString idToken;
};

// Signs in with a Google credential given as bare JSON for the given sub. Signing in again with
// the same sub reaches the same account, so the rows of refusedAsTheHostedDatabaseRefuses share
// the "limits" account. The status is not checked: a failed sign-in yields empty strings, which
// the caller's later checks expose.
Account signIn(RestClient& rest, const QString& sub) {
  const RestReply reply =
      rest.identity(QStringLiteral("accounts:signInWithIdp"),
                    googleSignInBody(QStringLiteral("{\"sub\":\"%1\",\"email\":\"%1@example.com\"}").arg(sub)));
  return {reply.json.value(QStringLiteral("localId")).toString(),
          reply.json.value(QStringLiteral("idToken")).toString()};
}

// Wraps writes into the body of a commit request.
QJsonObject commitOf(const QJsonArray& writes) { return {{QStringLiteral("writes"), writes}}; }

// A Firestore string value for use as a field.
QJsonObject text(const QString& value) { return {{QStringLiteral("stringValue"), value}}; }

}  // namespace

// One server is shared by most slots, while the slots that measure or fight over a process start
// their own.
class TestLocalcloudLimits : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(_cloud.start(), qPrintable(_cloud.errorString()));
    _rest = std::make_unique<RestClient>(_cloud);
  }

  // 10,000 fields, then 20,000 merges into the same document, in one commit: each write
  // changes the one working copy, so the cost grows with the commit, not with its square.
  void manyWritesToOneDocument() {
    // Uses its own localcloud so that peakResidentKb reflects only this commit and not the other
    // slots' work.
    LocalcloudFixture cloud;
    QVERIFY2(cloud.start(), qPrintable(cloud.errorString()));
    RestClient rest(cloud);
    const Account account = signIn(rest, QStringLiteral("many"));
    const QString path = QStringLiteral("users/") + account.uid;
    QJsonObject fields;
    // The first write sets fields f0 to f9999. The 20,000 writes after it each merge a single
    // field m<i> under a one-name mask, giving 20,001 writes and 30,000 stored fields.
    for (int i = 0; i < 10000; ++i) fields.insert(QStringLiteral("f%1").arg(i), text(QString::number(i)));
    QJsonArray writes{rest.updateWrite(path, fields, nullptr)};
    for (int i = 0; i < 20000; ++i) {
      const QString name = QStringLiteral("m%1").arg(i);
      const QStringList mask{name};
      writes.append(rest.updateWrite(path, QJsonObject{{name, text(QString::number(i))}}, &mask));
    }
    const QByteArray body = QJsonDocument(commitOf(writes)).toJson(QJsonDocument::Compact);
    // Checks that the body exceeds 3 MB, so the workload really is as large as intended.
    QVERIFY(body.size() > 3 * 1000 * 1000);
    // Posts the already-encoded body directly, so the size checked above is exactly what the
    // server receives.
    const RestReply reply = rest.send("POST", rest.commitPath(), body, "application/json", account.idToken);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.json.value(QStringLiteral("writeResults")).toArray().size(), 20001);

    const RestReply read = rest.getDocument(path, account.idToken);
    QCOMPARE(read.status, 200);
    const QJsonObject stored = read.json.value(QStringLiteral("fields")).toObject();
    QCOMPARE(stored.size(), 30000);
    QCOMPARE(stored.value(QStringLiteral("f9999")).toObject(), text(QStringLiteral("9999")));
    QCOMPARE(stored.value(QStringLiteral("m19999")).toObject(), text(QStringLiteral("19999")));
    // Every intermediate state kept took gigabytes; one working copy takes a few times the body.
    const qint64 peak = cloud.peakResidentKb();
    // 400 * 1024 kB is a 400 MiB ceiling; zero is refused too, since it would mean the peak was
    // not measured.
    QVERIFY2(peak > 0 && peak < 400 * 1024, qPrintable(QStringLiteral("peak resident size %1 kB").arg(peak)));
  }

  void refusedAsTheHostedDatabaseRefuses_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("status");
    // A document's size: its name ("users" and the 28-character id, each plus one, and 16),
    // each field name plus one, a text's bytes plus one, and 32. One field "s" of n bytes makes
    // n + 86 of the 1,048,576 allowed.
    QTest::addRow("document at the size limit") << "text" << 1048576 - 86 << 200;
    QTest::addRow("document one byte over") << "text" << 1048576 - 85 << 400;
    // Three masked merges of 409,600 bytes each are each under the limit alone, but together they
    // total 1,228,800 bytes, so the limit is checked on the merged result.
    QTest::addRow("document over by merges of one commit") << "merged" << 0 << 400;
    QTest::addRow("500 transforms on one document") << "transforms" << 500 << 200;
    // Transforms are split 300 into the first write and the rest into the second, so the 500 limit
    // counts across all writes of the commit.
    QTest::addRow("501 transforms over two writes") << "transforms" << 501 << 400;
    QTest::addRow("field name of 1,500 bytes") << "name" << 1500 << 200;
    QTest::addRow("field name of 1,501 bytes") << "name" << 1501 << 400;
    // 'é' takes two bytes in UTF-8, so 750 of them are 1,500 bytes and are accepted, while 751 are
    // 1,502 and are refused; the name limit is in bytes, not characters.
    QTest::addRow("field name of 750 two-byte characters") << "wide name" << 750 << 200;
    QTest::addRow("field name of 751 two-byte characters") << "wide name" << 751 << 400;
    QTest::addRow("reserved field name") << "reserved" << 0 << 400;
    QTest::addRow("reserved name inside a map") << "reserved in map" << 0 << 400;
    QTest::addRow("reserved name in a mask") << "reserved in mask" << 0 << 400;
    // Names with two underscores at only one end, and a name of three underscores, are accepted;
    // only a name both starting and ending with two underscores is refused.
    QTest::addRow("underscores that are not reserved") << "underscores" << 0 << 200;
  }

  void refusedAsTheHostedDatabaseRefuses() {
    QFETCH(QString, kind);
    QFETCH(int, size);
    QFETCH(int, status);
    const Account account = signIn(*_rest, QStringLiteral("limits"));
    // The size arithmetic in the data rows assumes a 28-character id.
    QCOMPARE(account.uid.size(), 28);
    const QString path = QStringLiteral("users/") + account.uid;
    const QJsonObject before{{QStringLiteral("before"), text(QStringLiteral("kept"))}};
    // Every row starts from a document holding only the "before" field, so a refused commit can be
    // checked against exactly this state at the end.
    QCOMPARE(_rest->commit(commitOf({_rest->updateWrite(path, before, nullptr)}), account.idToken).status, 200);

    QJsonArray writes;
    // An empty mask, so the transform-only writes below change no fields of their own.
    const QStringList none;
    if (kind == QLatin1String("text")) {
      writes.append(_rest->updateWrite(path, {{QStringLiteral("s"), text(QString(size, u'x'))}}, nullptr));
    } else if (kind == QLatin1String("merged")) {
      for (int i = 0; i < 3; ++i) {
        const QStringList mask{QStringLiteral("part%1").arg(i)};
        writes.append(_rest->updateWrite(path, {{mask.first(), text(QString(400 * 1024, u'x'))}}, &mask));
      }
    } else if (kind == QLatin1String("transforms")) {
      QStringList first;
      QStringList second;
      // The first 300 names go to the first write and the remainder to the second; for 501 that is
      // 300 and 201.
      for (int i = 0; i < size; ++i) (i < 300 ? first : second).append(QStringLiteral("t%1").arg(i));
      writes.append(_rest->updateWrite(path, {}, &none, first));
      writes.append(_rest->updateWrite(path, {}, &none, second));
    } else if (kind == QLatin1String("name") || kind == QLatin1String("wide name")) {
      const QString name(size, kind == QLatin1String("name") ? u'n' : u'\u00e9');
      writes.append(_rest->updateWrite(path, {{name, text(QStringLiteral("v"))}}, nullptr));
    } else if (kind == QLatin1String("reserved")) {
      writes.append(_rest->updateWrite(path, {{QStringLiteral("__name__"), text(QStringLiteral("v"))}}, nullptr));
    } else if (kind == QLatin1String("reserved in map")) {
      const QJsonObject map{
          {QStringLiteral("mapValue"),
           QJsonObject{{QStringLiteral("fields"), QJsonObject{{QStringLiteral("__x__"), text(QStringLiteral("v"))}}}}}};
      writes.append(_rest->updateWrite(path, {{QStringLiteral("m"), map}}, nullptr));
    } else if (kind == QLatin1String("reserved in mask")) {
      // The reserved name is written in backquotes, as a quoted field path, so the check must look
      // inside the quoting.
      const QStringList mask{QStringLiteral("`__x__`")};
      writes.append(_rest->updateWrite(path, {}, &mask));
    } else if (kind == QLatin1String("underscores")) {
      writes.append(_rest->updateWrite(path,
                                       {{QStringLiteral("__x"), text(QStringLiteral("v"))},
                                        {QStringLiteral("x__"), text(QStringLiteral("v"))},
                                        {QStringLiteral("___"), text(QStringLiteral("v"))}},
                                       nullptr));
    }
    const RestReply reply = _rest->commit(commitOf(writes), account.idToken);
    QCOMPARE(reply.status, status);
    const RestReply read = _rest->getDocument(path, account.idToken);
    if (status == 200) {
      // A successful commit must have changed the stored fields.
      QVERIFY(read.json.value(QStringLiteral("fields")) != QJsonValue(before));
      return;
    }
    QCOMPARE(reply.errorStatus(), QStringLiteral("INVALID_ARGUMENT"));
    QVERIFY(!reply.errorMessage().isEmpty());
    // Nothing of the refused commit was stored.
    QCOMPARE(read.json.value(QStringLiteral("fields")).toObject(), before);
  }

  // A second localcloud on the same data folder refuses to start, with a reason, instead of
  // losing the writes the two would make; once the first is gone the folder is free again.
  void oneProcessPerDataFolder() {
    LocalcloudFixture first;
    QVERIFY2(first.start(), qPrintable(first.errorString()));
    QProcess second;
    // Starts a second localcloud directly on the first one's data folder, with port 0 so the port
    // cannot be the reason it fails.
    second.start(LocalcloudFixture::programPath(),
                 {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), first.dataDir()});
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    // It must exit normally with a nonzero code, rather than crash or run.
    QVERIFY(second.exitCode() != 0);
    const QString reason = QString::fromUtf8(second.readAllStandardError());
    // The message must name the process ID of the localcloud that holds the folder.
    QVERIFY2(reason.contains(QStringLiteral("in use by another localcloud (process %1)").arg(first.processId())),
             qPrintable(reason));
    // It must not have started serving before refusing.
    QVERIFY(!second.readAllStandardOutput().contains("listening"));
    QVERIFY(first.isRunning());

    // The lock goes with the process, however it ends.
    first.kill();
    // After a kill, with no orderly shutdown, a restart on the same folder must succeed.
    QVERIFY2(first.restart(), qPrintable(first.errorString()));
  }

 private:
  LocalcloudFixture _cloud;
  std::unique_ptr<RestClient> _rest;
};

// Runs the tests with a QCoreApplication, as no GUI is needed.
QTEST_GUILESS_MAIN(TestLocalcloudLimits)
#include "tst_localcloud_limits.moc"
