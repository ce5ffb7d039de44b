// The ID token that document calls carry: kept while it has time left, refreshed before it
// expires, and a session that the service has ended signs the user out. Against a small fake
// identity and document service that tells what each request carried.

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>

#include "support/cloud_session.h"
#include "extensions/cloud_core/rest_call.h"
#include "tavrel/services/cloud/cloud_auth.h"
#include "tavrel/services/cloud/cloud_database.h"

using tavrel::CloudAuth;
using tavrel::testing::await;

namespace {

class FakeCloud {
 public:
  // Lifetime of the tokens that a sign-in hands out, and whether a refresh is refused.
  QString signInExpiresIn = QStringLiteral("3600");
  bool refuseRefresh = false;

  int refreshes = 0;
  QList<QByteArray> documentAuthorizations;

  FakeCloud() {
    _server.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
      answer(request, std::move(responder));
    });
    _port = _server.listen(QHostAddress::LocalHost, 0);
  }
  QString host() const { return QStringLiteral("127.0.0.1:%1").arg(_port); }

 private:
  void answer(const QHttpServerRequest& request, QHttpServerResponder&& responder) {
    const QString path = request.url().path();
    if (path.endsWith(QLatin1String("accounts:signInWithPassword"))) {
      responder.write(QJsonDocument(QJsonObject{{QStringLiteral("localId"), QStringLiteral("u1")},
                                                {QStringLiteral("email"), QStringLiteral("t@example.com")},
                                                {QStringLiteral("idToken"), QStringLiteral("first-token")},
                                                {QStringLiteral("refreshToken"), QStringLiteral("r1")},
                                                {QStringLiteral("expiresIn"), signInExpiresIn}}));
    } else if (path.endsWith(QLatin1String("accounts:lookup"))) {
      const QJsonObject user{{QStringLiteral("localId"), QStringLiteral("u1")},
                             {QStringLiteral("email"), QStringLiteral("t@example.com")},
                             {QStringLiteral("createdAt"), QStringLiteral("1700000000000")}};
      responder.write(QJsonDocument(QJsonObject{{QStringLiteral("users"), QJsonArray{user}}}));
    } else if (path.endsWith(QLatin1String("/token"))) {
      ++refreshes;
      if (refuseRefresh) {
        const QJsonObject error{{QStringLiteral("code"), 400},
                                {QStringLiteral("message"), QStringLiteral("TOKEN_EXPIRED")}};
        responder.write(QJsonDocument(QJsonObject{{QStringLiteral("error"), error}}),
                        QHttpServerResponder::StatusCode::BadRequest);
        return;
      }
      responder.write(QJsonDocument(QJsonObject{{QStringLiteral("id_token"), QStringLiteral("fresh-token")},
                                                {QStringLiteral("refresh_token"), QStringLiteral("r1")},
                                                {QStringLiteral("expires_in"), QStringLiteral("3600")},
                                                {QStringLiteral("user_id"), QStringLiteral("u1")}}));
    } else if (path.contains(QLatin1String("/documents/"))) {
      documentAuthorizations.append(request.value("Authorization"));
      const QJsonObject error{{QStringLiteral("code"), 404}, {QStringLiteral("status"), QStringLiteral("NOT_FOUND")}};
      responder.write(QJsonDocument(QJsonObject{{QStringLiteral("error"), error}}),
                      QHttpServerResponder::StatusCode::NotFound);
    } else {
      responder.write(QHttpServerResponder::StatusCode::NotFound);
    }
  }

  QHttpServer _server;
  quint16 _port = 0;
};

}  // namespace

class CloudTokensTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void documentCallsCarryAFreshToken_data();
  void documentCallsCarryAFreshToken();
  void engineStopsWithCallsInFlight();
};

void CloudTokensTest::documentCallsCarryAFreshToken_data() {
  QTest::addColumn<QString>("expiresIn");
  QTest::addColumn<bool>("refuseRefresh");
  QTest::addColumn<QByteArray>("authorization");
  QTest::addColumn<int>("refreshes");
  QTest::addColumn<bool>("signedIn");
  QTest::addRow("an hour left: kept") << "3600" << false << QByteArray("Bearer first-token") << 0 << true;
  QTest::addRow("minutes left: refreshed first") << "200" << false << QByteArray("Bearer fresh-token") << 1 << true;
  QTest::addRow("session ended by the service") << "200" << true << QByteArray() << 1 << false;
}

void CloudTokensTest::documentCallsCarryAFreshToken() {
  QFETCH(QString, expiresIn);
  QFETCH(bool, refuseRefresh);
  QFETCH(QByteArray, authorization);
  QFETCH(int, refreshes);
  QFETCH(bool, signedIn);

  FakeCloud cloud;
  cloud.signInExpiresIn = expiresIn;
  cloud.refuseRefresh = refuseRefresh;
  orvessa::test::pointAt(cloud.host(), cloud.host());
  // A project of its own, so no user kept by another test is restored here.
  orvessa::test::CloudSession session;
  session.start(QStringLiteral("demo-orvessa-tokens"), QStringLiteral("test-api-key"));
  await(CloudAuth::instance().signOut());
  await(CloudAuth::instance().signInWithEmailAndPassword(QStringLiteral("t@example.com"), QStringLiteral("secret12")));

  // Two calls: the second one needs no refresh of its own.
  for (int i = 0; i < 2; ++i) QVERIFY(!await(tavrel::CloudDatabase::get(QStringLiteral("users/u1"))).exists);
  QCOMPARE(cloud.documentAuthorizations, (QList<QByteArray>{authorization, authorization}));
  QCOMPARE(cloud.refreshes, refreshes);
  QCOMPARE(CloudAuth::instance().currentUser().has_value(), signedIn);
}

void CloudTokensTest::engineStopsWithCallsInFlight() {
  // A peer that takes connections and never answers; the limit ends the requests soon.
  QTcpServer silent;
  QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
  const QString host = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
  orvessa::test::pointAt(host, host);
  tavrel::cloud::setRequestTimeLimit(std::chrono::milliseconds(200));
  QList<QTcpSocket*> requests;
  {
    orvessa::test::CloudSession session;
    session.start(QStringLiteral("demo-orvessa-tokens"), QStringLiteral("test-api-key"));
    auto signIn =
        CloudAuth::instance().signInWithEmailAndPassword(QStringLiteral("t@example.com"), QStringLiteral("x12345"));
    auto read = tavrel::CloudDatabase::get(QStringLiteral("users/u1"));
    // Both requests are on their way before the engine stops.
    QTRY_VERIFY([&] {
      while (QTcpSocket* socket = silent.nextPendingConnection()) requests << socket;
      return requests.size() == 2;
    }());
  }
  // The requests end at their limit, after the engine has gone; their answers must go nowhere.
  for (QTcpSocket* socket : std::as_const(requests)) QTRY_COMPARE(socket->state(), QAbstractSocket::UnconnectedState);
  tavrel::cloud::setRequestTimeLimit(std::chrono::seconds(30));
}

QTEST_MAIN(CloudTokensTest)
#include "tst_cloud_tokens.moc"
