// The time-limited GET: every HTTP answer comes back as status and body, no answer is a failure.

#include <qcorotask.h>

#include <QtTest>
#include <optional>

#include "support/manifest_server.h"
#include "tavrel/services/net/http_client.h"

using tavrel::HttpClient;
using tavrel::HttpError;
using namespace std::chrono_literals;

namespace {

// The failure kind of one GET, or none when it gave a response. Caught inside a coroutine: an
// exception must not cross the test's event-loop wait.
QCoro::Task<std::optional<HttpError::Kind>> failureOf(QUrl url, std::chrono::milliseconds limit,
                                                      qint64 maxBodyBytes = -1) {
  try {
    co_await HttpClient::get(url, limit, maxBodyBytes);
  } catch (const HttpError& error) {
    co_return error.kind();
  }
  co_return std::nullopt;
}

}  // namespace

class HttpClientTest : public QObject {
  Q_OBJECT

  ManifestServer _server;

  QUrl url() const { return QUrl(_server.baseUrl() + QStringLiteral("version.json?t=1")); }

 private Q_SLOTS:
  void answers_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addRow("200") << 200 << QByteArray("{\"version\":\"1.0.25\"}");
    QTest::addRow("304 has no body") << 304 << QByteArray();
    QTest::addRow("404 keeps its body") << 404 << QByteArray("missing");
    QTest::addRow("503") << 503 << QByteArray("busy");
  }
  void answers() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    _server.serve(status, body);
    const tavrel::HttpResponse response = QCoro::waitFor(HttpClient::get(url(), 20s));
    QCOMPARE(response.status, status);
    QCOMPARE(response.body, body);
    QCOMPARE(_server.targets().last(), QByteArray("/version.json?t=1"));
  }

  // The limit never ends a wait early (coarse timers may, by several percent), and the request
  // is aborted, not left open for a late answer.
  void noAnswerInTimeFails() {
    for (int i = 0; i < 5; ++i) {
      _server.serveHeld(200, "late");
      QElapsedTimer waited;
      waited.start();
      QCOMPARE(QCoro::waitFor(failureOf(url(), 200ms)), HttpError::Kind::TimedOut);
      QVERIFY2(waited.elapsed() >= 200, qPrintable(QString::number(waited.elapsed())));
      QTRY_COMPARE(_server.openConnections(), 0);
      _server.release();
    }
  }

  void redirectIsAnAnswer() {
    _server.serveRedirect("http://127.0.0.1:1/version.json");
    const tavrel::HttpResponse response = QCoro::waitFor(HttpClient::get(url(), 20s));
    QCOMPARE(response.status, 302);
  }

  // A body beyond the caller's cap is refused, whether its length is announced or not; one at
  // the cap is taken whole.
  void bodyBeyondTheCapFails() {
    const QByteArray body(64 * 1024, 'x');
    _server.serve(200, body);
    QCOMPARE(QCoro::waitFor(failureOf(url(), 20s, body.size() - 1)), HttpError::Kind::TooLarge);
    QCOMPARE(QCoro::waitFor(HttpClient::get(url(), 20s, body.size())).body, body);
  }

  void unreachableHostFails() {
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const QUrl dead(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
    closed.close();
    QCOMPARE(QCoro::waitFor(failureOf(dead, 20s)), HttpError::Kind::Network);
  }
};

QTEST_GUILESS_MAIN(HttpClientTest)
#include "tst_http_client.moc"
