// Revoked tokens against the requests and sessions that still hold them: the service runs in
// this process, so that a request can be held at its await on the worker while another one
// revokes its token.

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include "localcloud/service.h"
#include "rest_client.h"
#include "support/await.h"

using localcloud::HttpRequest;
using localcloud::HttpResponse;
using tavrel::testing::await;

namespace {

const QString kProject = QStringLiteral("demo-revocation");

// Takes the worker threads' one place, so that work handed to them waits until release().
class HeldWorkers {
 public:
  HeldWorkers() : _pool(QThreadPool::globalInstance()), _threads(_pool->maxThreadCount()) {
    _pool->waitForDone();
    _pool->setMaxThreadCount(1);
    _pool->start([this] {
      _started.release();
      _gate.acquire();
    });
    _started.acquire();
  }
  ~HeldWorkers() {
    release();
    _pool->waitForDone();
    _pool->setMaxThreadCount(_threads);
  }
  HeldWorkers(const HeldWorkers&) = delete;
  HeldWorkers& operator=(const HeldWorkers&) = delete;

  void release() {
    if (std::exchange(_released, true)) return;
    _gate.release();
  }

 private:
  QThreadPool* _pool;
  int _threads;
  QSemaphore _started;
  QSemaphore _gate;
  bool _released = false;
};

struct Answer {
  int status = 0;
  QJsonObject json;
};

Answer answerOf(const HttpResponse& response) {
  return {response.status, QJsonDocument::fromJson(response.body).object()};
}

QString errorOf(const Answer& answer) {
  return answer.json.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
}

// A request as the HTTP server hands it to the service: `path` without its leading '/'.
HttpRequest request(const QByteArray& method, const QString& path, const QJsonObject& body,
                    const QString& idToken = {}) {
  HttpRequest r;
  r.method = method;
  r.rawPath = '/' + path.toUtf8();
  r.segments = path.split(QLatin1Char('/'));
  r.query = QUrlQuery(QStringLiteral("key=test-key"));
  r.headers.insert("content-type", "application/json");
  if (!idToken.isEmpty()) r.headers.insert("authorization", "Bearer " + idToken.toLatin1());
  r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
  r.peer = QHostAddress(QHostAddress::LocalHost);
  return r;
}

HttpRequest identity(const QString& call, const QJsonObject& body) {
  return request("POST", QStringLiteral("identitytoolkit.googleapis.com/v1/") + call, body);
}

HttpRequest refresh(const QString& refreshToken) {
  return request("POST", QStringLiteral("securetoken.googleapis.com/v1/token"),
                 {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                  {QStringLiteral("refresh_token"), refreshToken}});
}

QString documentsPath() { return QStringLiteral("v1/projects/%1/databases/(default)/documents").arg(kProject); }

HttpRequest commitOfName(const QString& uid, const QString& name, const QString& idToken) {
  const QString document = QStringLiteral("projects/%1/databases/(default)/documents/users/%2").arg(kProject, uid);
  const QJsonObject write{
      {QStringLiteral("update"),
       QJsonObject{{QStringLiteral("name"), document},
                   {QStringLiteral("fields"),
                    QJsonObject{{QStringLiteral("name"), QJsonObject{{QStringLiteral("stringValue"), name}}}}}}}};
  return request("POST", documentsPath() + QStringLiteral(":commit"),
                 {{QStringLiteral("writes"), QJsonArray{write}}}, idToken);
}

QJsonObject passwordBody(const QString& email) {
  return {{QStringLiteral("email"), email},
          {QStringLiteral("password"), QStringLiteral("secret12")},
          {QStringLiteral("returnSecureToken"), true}};
}

// A verified Google sign-in with `email`, which takes over a password account of that address.
HttpRequest googleSignIn(const QString& email) {
  return identity(QStringLiteral("accounts:signInWithIdp"),
                  orvessa::test::googleSignInBody(orvessa::test::unsignedJwt({{QStringLiteral("sub"), email + u'g'},
                                                                              {QStringLiteral("email"), email},
                                                                              {QStringLiteral("email_verified"), true}})));
}

}  // namespace

class TestLocalcloudRevocation : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    _dir = std::make_unique<QTemporaryDir>();
    _service = std::make_unique<localcloud::Service>(localcloud::Options{_dir->path(), kProject, {}, true, 10, 100});
    QString error;
    QVERIFY2(_service->open(&error), qPrintable(error));
  }

  void cleanup() {
    _service.reset();
    _dir.reset();
  }

  // A commit is read on a worker thread; whatever revokes the caller's token meanwhile must
  // stop it from being applied.
  void commitWhileItsTokenIsRevoked_data() {
    QTest::addColumn<bool>("takeOver");
    QTest::addRow("address taken over meanwhile") << true;
    QTest::addRow("nothing meanwhile") << false;
  }

  void commitWhileItsTokenIsRevoked() {
    QFETCH(bool, takeOver);
    const QString email = QStringLiteral("held@example.com");
    const Answer signUp = answerOf(await(_service->handle(identity(QStringLiteral("accounts:signUp"), passwordBody(email)))));
    QCOMPARE(signUp.status, 200);
    const QString uid = signUp.json.value(QStringLiteral("localId")).toString();
    QString token = signUp.json.value(QStringLiteral("idToken")).toString();

    HeldWorkers held;
    // Runs up to its await on the worker, where it stays while the workers are held.
    QCoro::Task<HttpResponse> commit = _service->handle(commitOfName(uid, QStringLiteral("Mallory"), token));
    if (takeOver) {
      const Answer google = answerOf(await(_service->handle(googleSignIn(email))));
      QCOMPARE(google.status, 200);
      QCOMPARE(google.json.value(QStringLiteral("localId")).toString(), uid);
      token = google.json.value(QStringLiteral("idToken")).toString();
    }
    held.release();
    const Answer committed = answerOf(await(std::move(commit)));
    QCOMPARE(committed.status, takeOver ? 401 : 200);

    const Answer read = answerOf(
        await(_service->handle(request("GET", documentsPath() + QStringLiteral("/users/") + uid, {}, token))));
    QCOMPARE(read.status, takeOver ? 404 : 200);
  }

  // Revoking an account's tokens ends its sessions too; a session stored before the revocation
  // that still exists (as after a crash between the two writes) does not refresh, while one
  // opened in the second of the revocation does.
  void sessionOlderThanTheRevocation() {
    const QString email = QStringLiteral("session@example.com");
    const Answer signUp = answerOf(await(_service->handle(identity(QStringLiteral("accounts:signUp"), passwordBody(email)))));
    QCOMPARE(signUp.status, 200);
    const QString uid = signUp.json.value(QStringLiteral("localId")).toString();
    const QString older = signUp.json.value(QStringLiteral("refreshToken")).toString();
    QCOMPARE(answerOf(await(_service->handle(refresh(older)))).status, 200);

    qint64 revokedAt = 0;
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("beside"));
      db.setDatabaseName(QDir(_dir->path()).filePath(QStringLiteral("localcloud.sqlite")));
      QVERIFY(db.open());
      QSqlQuery query(db);
      QVERIFY(query.exec(QStringLiteral("SELECT MAX(created_at_ms) FROM refresh_tokens")) && query.next());
      revokedAt = query.value(0).toLongLong() / 1000 + 1;
      QVERIFY(query.prepare(QStringLiteral("UPDATE accounts SET tokens_valid_since = ? WHERE uid = ?")));
      query.addBindValue(revokedAt);
      query.addBindValue(uid);
      QVERIFY(query.exec());
      db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("beside"));

    QCOMPARE(errorOf(answerOf(await(_service->handle(refresh(older))))), QStringLiteral("TOKEN_EXPIRED"));
    const Answer signIn =
        answerOf(await(_service->handle(identity(QStringLiteral("accounts:signInWithPassword"), passwordBody(email)))));
    QCOMPARE(signIn.status, 200);
    const Answer refreshed =
        answerOf(await(_service->handle(refresh(signIn.json.value(QStringLiteral("refreshToken")).toString()))));
    QCOMPARE(refreshed.status, 200);
    const QJsonObject claims = orvessa::test::jwtClaims(refreshed.json.value(QStringLiteral("id_token")).toString());
    QVERIFY(qint64(claims.value(QStringLiteral("iat")).toDouble()) >= revokedAt);
  }

 private:
  std::unique_ptr<QTemporaryDir> _dir;
  std::unique_ptr<localcloud::Service> _service;
};

QTEST_GUILESS_MAIN(TestLocalcloudRevocation)
#include "tst_localcloud_revocation.moc"
