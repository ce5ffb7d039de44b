// Malformed HTTP reaches localcloud's own parser: each gets a clear status and the server
// keeps serving.

#include "support/localcloud_fixture.h"

#include <QTcpSocket>
#include <QTest>

using namespace orvessa::test;

namespace {

// Sends raw bytes and gives everything the server answered until it closed or went quiet.
QByteArray exchange(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(10000))
        return {};
    socket.write(request);
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(3000))
        answer += socket.readAll();
    return answer + socket.readAll();
}

}  // namespace

class TestLocalcloudHttp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(_cloud.start(), qPrintable(_cloud.errorString())); }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("statusLine");
        QTest::addRow("garbage line") << QByteArray("hello\r\n\r\n") << QByteArray("HTTP/1.1 400");
        QTest::addRow("no path") << QByteArray("GET nowhere HTTP/1.1\r\n\r\n") << QByteArray("HTTP/1.1 400");
        QTest::addRow("broken header") << QByteArray("GET / HTTP/1.1\r\nno colon here\r\n\r\n") << QByteArray("HTTP/1.1 400");
        QTest::addRow("bad length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: -5\r\n\r\n") << QByteArray("HTTP/1.1 400");
        QTest::addRow("chunked body") << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n")
                                      << QByteArray("HTTP/1.1 411");
        QTest::addRow("huge header") << QByteArray("GET / HTTP/1.1\r\nX-Big: " + QByteArray(70 * 1024, 'a') + "\r\n\r\n")
                                     << QByteArray("HTTP/1.1 431");
        QTest::addRow("declared 50 MB") << QByteArray("POST /v1/x HTTP/1.1\r\nContent-Length: 50000000\r\n\r\n{")
                                        << QByteArray("HTTP/1.1 413");
        QTest::addRow("foreign host name") << QByteArray("GET /v1/a HTTP/1.1\r\nHost: rebound.example:9099\r\n\r\n")
                                           << QByteArray("HTTP/1.1 403");
        QTest::addRow("unknown path") << QByteArray("GET /favicon.ico HTTP/1.1\r\nConnection: close\r\n\r\n")
                                      << QByteArray("HTTP/1.1 404");
    }

    void refusals()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, statusLine);
        const QByteArray answer = exchange(_cloud.port(), request);
        QVERIFY2(answer.startsWith(statusLine), answer.left(200).constData());
        const qsizetype bodyAt = answer.indexOf("\r\n\r\n");
        QVERIFY(bodyAt > 0);
        QVERIFY(answer.mid(bodyAt + 4).startsWith("{\"error\":"));
        QVERIFY(_cloud.isRunning());
    }

    // Two requests on one connection, the second sent before the first is answered.
    void pipelinedRequests()
    {
        const QByteArray one = "GET /v1/a HTTP/1.1\r\nHost: localhost\r\n\r\n";
        const QByteArray answer = exchange(_cloud.port(), one + one.left(20));
        QCOMPARE(answer.count("HTTP/1.1 404"), 1);
        const QByteArray two = exchange(_cloud.port(), one + "GET /v1/b HTTP/1.1\r\nConnection: close\r\n\r\n");
        QCOMPARE(two.count("HTTP/1.1 404"), 2);
    }

private:
    LocalcloudFixture _cloud;
};

QTEST_GUILESS_MAIN(TestLocalcloudHttp)
#include "tst_localcloud_http.moc"
