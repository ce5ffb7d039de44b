// Malformed HTTP reaches localcloud's own parser: each gets a clear status and the server
// keeps serving.

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>
#include <algorithm>

#include "support/localcloud_fixture.h"

using namespace orvessa::test;

namespace {

// This is the upper bound for connecting and for each exchange. Reaching it ends the wait rather
// than failing by itself.
constexpr int kPatienceMs = 60000;

// How many whole answers (head and the body its Content-Length gives) the bytes hold.
int wholeAnswers(const QByteArray& bytes) {
  // Walks the answers one after another. It finds the blank line that ends a head, reads
  // Content-Length from it (0 when absent), and counts the answer only once all its body bytes are
  // present. For a head ending at 40 with Content-Length: 5, the answer is whole once the bytes
  // reach 49. An interim 100 Continue head counts as one answer.
  int count = 0;
  qsizetype at = 0;
  for (;;) {
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n", at);
    if (headEnd < 0) return count;
    const QByteArray head = bytes.mid(at, headEnd - at).toLower();
    const qsizetype field = head.indexOf("\r\ncontent-length:");
    // 17 is the length of the searched text, so valueAt points just past the colon. The leading
    // CRLF in the search means the status line is never read as the field.
    const qsizetype valueAt = field + 17;
    const qint64 length =
        field < 0 ? 0 : head.mid(valueAt, head.indexOf("\r\n", valueAt) - valueAt).trimmed().toLongLong();
    if (bytes.size() < headEnd + 4 + length) return count;
    ++count;
    at = headEnd + 4 + length;
  }
}

// Sends raw bytes on the connection and adds what the server answers to *received, until it
// holds `answers` whole answers or, with -1, until the server closes the connection.
void exchange(QTcpSocket& socket, const QByteArray& bytes, int answers, QByteArray* received) {
  socket.write(bytes);
  const QDeadlineTimer deadline(kPatienceMs);
  // Stops once enough answers are whole, the peer has closed, or the deadline has passed; with -1,
  // only the last two apply.
  while ((answers < 0 || wholeAnswers(*received) < answers) && socket.state() == QAbstractSocket::ConnectedState &&
         !deadline.hasExpired()) {
    // At least 1 ms, so a nearly spent deadline never passes zero or a negative wait.
    socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    *received += socket.readAll();
  }
  *received += socket.readAll();
}

QByteArray exchange(quint16 port, const QByteArray& request, int answers = 1) {
  QTcpSocket socket;
  socket.connectToHost(QStringLiteral("127.0.0.1"), port);
  // An empty answer fails every startsWith check in the callers.
  if (!socket.waitForConnected(kPatienceMs)) return {};
  QByteArray answer;
  exchange(socket, request, answers, &answer);
  return answer;
}

}  // namespace

// One server, started once, serves every test here, so each refusal also shows that it keeps
// taking later connections.
class TestLocalcloudHttp : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { QVERIFY2(_cloud.start(), qPrintable(_cloud.errorString())); }

  void refusals_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("statusLine");
    QTest::addRow("garbage line") << QByteArray("hello\r\n\r\n") << QByteArray("HTTP/1.1 400");
    QTest::addRow("no path") << QByteArray("GET nowhere HTTP/1.1\r\n\r\n") << QByteArray("HTTP/1.1 400");
    QTest::addRow("broken header") << QByteArray("GET / HTTP/1.1\r\nno colon here\r\n\r\n")
                                   << QByteArray("HTTP/1.1 400");
    QTest::addRow("bad length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: -5\r\n\r\n")
                                << QByteArray("HTTP/1.1 400");
    QTest::addRow("chunked body") << QByteArray(
                                         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n")
                                  << QByteArray("HTTP/1.1 501");
    // The 70 KiB header must be refused with 431 as an oversized head.
    QTest::addRow("huge header") << QByteArray("GET / HTTP/1.1\r\nX-Big: " + QByteArray(70 * 1024, 'a') + "\r\n\r\n")
                                 << QByteArray("HTTP/1.1 431");
    // Only the head and one body byte are sent, so the 413 must come from the declared length
    // alone.
    QTest::addRow("declared 50 MB") << QByteArray("POST /v1/x HTTP/1.1\r\nContent-Length: 50000000\r\n\r\n{")
                                    << QByteArray("HTTP/1.1 413");
    QTest::addRow("foreign host name") << QByteArray("GET /v1/a HTTP/1.1\r\nHost: rebound.example:9099\r\n\r\n")
                                       << QByteArray("HTTP/1.1 403");
    QTest::addRow("unknown path") << QByteArray("GET /favicon.ico HTTP/1.1\r\nConnection: close\r\n\r\n")
                                  << QByteArray("HTTP/1.1 404");
    // Bare LF line ends are accepted, so this request reaches routing and gets the same 404 as the
    // CRLF row.
    QTest::addRow("head ending in bare LF")
        << QByteArray("GET /favicon.ico HTTP/1.1\nHost: localhost\n\n") << QByteArray("HTTP/1.1 404");
    QTest::addRow("two Host fields") << QByteArray("GET /v1/a HTTP/1.1\r\nHost: localhost\r\nHost: localhost\r\n\r\n")
                                     << QByteArray("HTTP/1.1 400");
    // A page in the browser posting to the service: a sign-up, or wrong passwords that lock
    // an account.
    QTest::addRow("sign-up from a web page")
        << QByteArray(
               "POST /identitytoolkit.googleapis.com/v1/accounts:signUp?key=k HTTP/1.1\r\nHost: 127.0.0.1\r\n"
               "Origin: https://pages.example\r\nContent-Type: text/plain\r\nContent-Length: 45\r\n\r\n"
               "{\"email\":\"a@example.com\",\"password\":\"123456\"}")
        << QByteArray("HTTP/1.1 403");
    QTest::addRow("sign-in from an opaque origin")
        << QByteArray(
               "POST /identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=k HTTP/1.1\r\n"
               "Host: localhost\r\nOrigin: null\r\nContent-Length: 2\r\n\r\n{}")
        << QByteArray("HTTP/1.1 403");
    // Conflicting Content-Length fields are refused rather than having either one chosen.
    QTest::addRow("two differing lengths")
        << QByteArray("POST /v1/a HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 20\r\n\r\n{}")
        << QByteArray("HTTP/1.1 400");
  }

  void refusals() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, statusLine);
    const QByteArray answer = exchange(_cloud.port(), request);
    QVERIFY2(answer.startsWith(statusLine), answer.left(200).constData());
    const qsizetype bodyAt = answer.indexOf("\r\n\r\n");
    // The answer must carry a blank line ending its head; without one, this check fails.
    QVERIFY(bodyAt > 0);
    // The error body every REST failure has.
    QJsonParseError parsed{};
    const QJsonObject error =
        QJsonDocument::fromJson(answer.mid(bodyAt + 4), &parsed).object().value(QStringLiteral("error")).toObject();
    QCOMPARE(parsed.error, QJsonParseError::NoError);
    // mid(9) skips "HTTP/1.1 ", so a status of "HTTP/1.1 403" must pair with code 403 in the JSON
    // error.
    QCOMPARE(error.value(QStringLiteral("code")).toInt(), statusLine.mid(9).toInt());
    QVERIFY(!error.value(QStringLiteral("message")).toString().isEmpty());
    QVERIFY(!error.value(QStringLiteral("status")).toString().isEmpty());
    // Checked after every row, so no malformed request may bring the server down.
    QVERIFY(_cloud.isRunning());
  }

  // A client that asks before sending its body gets the interim answer, then the final one.
  void expectContinue() {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), _cloud.port());
    QVERIFY(socket.waitForConnected(kPatienceMs));
    const QByteArray body = "{\"email\":\"x@example.com\"}";
    QByteArray answer;
    socket.write(
        "POST /identitytoolkit.googleapis.com/v1/accounts:signUp?key=k HTTP/1.1\r\nHost: localhost\r\n"
        "Expect: 100-continue\r\nContent-Length: " +
        QByteArray::number(body.size()) + "\r\n\r\n");
    while (!answer.contains("\r\n\r\n") && socket.waitForReadyRead(kPatienceMs)) answer += socket.readAll();
    // The interim answer must come before any body byte is sent, and must be exactly a status line
    // with no fields.
    QCOMPARE(answer, QByteArray("HTTP/1.1 100 Continue\r\n\r\n"));
    answer.clear();
    // The body has no password, so a 400 naming MISSING_PASSWORD shows the body was read and
    // parsed after the interim answer.
    exchange(socket, body, 1, &answer);
    QVERIFY2(answer.startsWith("HTTP/1.1 400 Bad Request"), answer.constData());
    QVERIFY(answer.contains("MISSING_PASSWORD"));
  }

  // Two requests on one connection, the second sent before the first is answered.
  void pipelinedRequests() {
    const QByteArray one = "GET /v1/a HTTP/1.1\r\nHost: localhost\r\n\r\n";
    // The start of a second request waits for the rest of it.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), _cloud.port());
    QVERIFY(socket.waitForConnected(kPatienceMs));
    QByteArray answer;
    // one.left(20) is exactly the request line "GET /v1/a HTTP/1.1\r\n" of a second request. Only
    // the first request may be answered while that head is unfinished.
    exchange(socket, one + one.left(20), 1, &answer);
    QCOMPARE(answer.count("HTTP/1.1 404"), 1);
    // Finishing the second head with Connection: close brings its 404 and then the close that ends
    // the -1 wait.
    exchange(socket, "Connection: close\r\n\r\n", -1, &answer);
    QCOMPARE(answer.count("HTTP/1.1 "), 2);
    QCOMPARE(answer.count("HTTP/1.1 404"), 2);

    // Both requests arrive in a single write; each is answered in turn, and the second's close
    // ends the read.
    const QByteArray two = exchange(_cloud.port(), one + "GET /v1/b HTTP/1.1\r\nConnection: close\r\n\r\n", -1);
    QCOMPARE(two.count("HTTP/1.1 404"), 2);
  }

 private:
  LocalcloudFixture _cloud;
};

// Creates a core application without a GUI; the blocking socket waits need nothing more.
QTEST_GUILESS_MAIN(TestLocalcloudHttp)
#include "tst_localcloud_http.moc"
