// The shared HTTP server under clients that misbehave: too slow, too many bodies at once,
// pipelining without reading. Its limits are set small so that each shows in a moment, and its
// time limits run on a clock moved by hand.

#include <QTcpSocket>
#include <QTest>

#include "support/manual_clock.h"
#include "tavrel/services/http/http_server.h"

using namespace std::chrono_literals;
using tavrel::http::Request;
using tavrel::http::Responder;
using tavrel::http::Response;
using tavrel::http::Server;
using tavrel::http::ServerOptions;

namespace {

constexpr int kPatienceMs = 30000;

struct Client {
  QTcpSocket socket;
  QByteArray received;

  bool connectTo(quint16 port) {
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, kPatienceMs);
  }
  // Lets the event loop run (the server lives on this thread too) until `bytes` has arrived
  // `count` times.
  bool waitFor(const QByteArray& bytes, int count = 1) {
    return QTest::qWaitFor(
        [&] {
          received += socket.readAll();
          return received.count(bytes) >= count;
        },
        kPatienceMs);
  }
};

}  // namespace

class HttpServerTest : public QObject {
  Q_OBJECT

  // The time limit counts from the request's first byte: a client dripping bytes is answered
  // 408 when the limit has passed since its first, however many came after.
 private Q_SLOTS:
  void slowRequestTimesOut() {
    orvessa::test::ManualClock clock;
    ServerOptions options;
    options.clock = &clock;
    Server server(options);
    int handled = 0;
    server.setHandler([&](Request, const QHostAddress&, Responder responder) {
      ++handled;
      responder.send({});
    });
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    Client client;
    QVERIFY(client.connectTo(server.serverPort()));
    client.socket.write("GET / HTTP/1.1\r\nX-Slow: ");
    QTRY_VERIFY(clock.started().contains(30s));
    clock.advance(29s);
    client.socket.write("aaaa");
    // Another client's answer: the server has read what came before it.
    Client other;
    QVERIFY(other.connectTo(server.serverPort()));
    other.socket.write("GET / HTTP/1.1\r\n\r\n");
    QVERIFY(other.waitFor("HTTP/1.1 200 OK"));
    QCOMPARE(clock.started().count(30s), 2);  // the dripping client's and the other's
    clock.advance(1s);
    QVERIFY(client.waitFor("HTTP/1.1 408 Request Timeout"));
    QCOMPARE(handled, 1);
  }

  // A client that takes none of its answer holds a connection, and the answer, only until the
  // idle limit, kept alive or closing: then the connection is reset and its place goes to the
  // next client.
  void clientThatReadsNothingIsResetAtTheIdleLimit_data() {
    QTest::addColumn<QByteArray>("connection");
    QTest::addRow("kept alive") << QByteArray("keep-alive");
    QTest::addRow("closing") << QByteArray("close");
  }

  void clientThatReadsNothingIsResetAtTheIdleLimit() {
    QFETCH(QByteArray, connection);
    orvessa::test::ManualClock clock;
    ServerOptions options;
    options.clock = &clock;
    options.maxConnections = 1;
    Server server(options);
    int handled = 0;
    server.setHandler([&](Request request, const QHostAddress&, Responder responder) {
      ++handled;
      // Far more than the system's buffers take: most of it stays unsent.
      responder.send({200, {}, QByteArray(request.path == "/big" ? 32 * 1024 * 1024 : 5, 'b')});
    });
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    Client greedy;
    QVERIFY(greedy.connectTo(server.serverPort()));
    greedy.socket.setReadBufferSize(1);  // reads nothing
    greedy.socket.write("GET /big HTTP/1.1\r\nConnection: " + connection + "\r\n\r\n");
    QTRY_COMPARE(handled, 1);
    Client next;
    QVERIFY(next.connectTo(server.serverPort()));
    next.socket.write("GET /small HTTP/1.1\r\n\r\n");
    clock.advance(60s);
    QVERIFY(next.waitFor("HTTP/1.1 200 OK"));
  }

  // Bodies announced on all connections together have a budget; a request beyond it is told
  // to come back, and the budget returns when a request is answered.
  void bodyBudgetIsShared() {
    ServerOptions options;
    options.maxBufferedBodyBytes = 1000;
    Server server(options);
    server.setHandler([](Request request, const QHostAddress&, Responder responder) {
      responder.send({200, {}, request.body});
    });
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const QByteArray head = "POST /b HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 400\r\n\r\n";
    Client first;
    Client second;
    Client third;
    for (Client* c : {&first, &second}) {
      QVERIFY(c->connectTo(server.serverPort()));
      c->socket.write(head);
      QVERIFY(c->waitFor("HTTP/1.1 100 Continue\r\n\r\n"));
    }
    QVERIFY(third.connectTo(server.serverPort()));
    third.socket.write(head);
    QVERIFY(third.waitFor("HTTP/1.1 503 Service Unavailable"));

    first.socket.write(QByteArray(400, 'x'));
    QVERIFY(first.waitFor(QByteArray(400, 'x')));
    QVERIFY(first.received.contains("HTTP/1.1 200 OK"));
    Client fourth;
    QVERIFY(fourth.connectTo(server.serverPort()));
    fourth.socket.write(head);
    QVERIFY(fourth.waitFor("HTTP/1.1 100 Continue\r\n\r\n"));
  }

  // One connection pipelines requests with large answers and reads none: the server stops
  // taking its requests once their answers pile up, and serves another client meanwhile; when
  // the first reads, it gets every answer.
  void pipeliningClientNeitherStarvesOthersNorGrowsMemory() {
    constexpr int kPipelined = 200;
    constexpr int kAnswerBytes = 256 * 1024;
    ServerOptions options;
    options.maxUnsentBytes = 512 * 1024;
    Server server(options);
    int bigAnswers = 0;
    server.setHandler([&](Request request, const QHostAddress&, Responder responder) {
      if (request.path == "/big") {
        ++bigAnswers;
        responder.send({200, {}, QByteArray(kAnswerBytes, 'b')});
      } else {
        responder.send({200, {}, QByteArrayLiteral("small")});
      }
    });
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    Client greedy;
    QVERIFY(greedy.connectTo(server.serverPort()));
    greedy.socket.setReadBufferSize(1);  // reads nothing until told to
    greedy.socket.write(QByteArray("GET /big HTTP/1.1\r\n\r\n").repeated(kPipelined));

    Client other;
    QVERIFY(other.connectTo(server.serverPort()));
    for (int i = 1; i <= 100; ++i) {
      other.socket.write("GET /small HTTP/1.1\r\n\r\n");
      QVERIFY(other.waitFor("small", i));
    }
    QVERIFY2(bigAnswers < kPipelined / 2, qPrintable(QString::number(bigAnswers)));

    greedy.socket.setReadBufferSize(0);
    qint64 bytes = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
          bytes += greedy.socket.readAll().count('b');
          return bytes >= qint64(kPipelined) * kAnswerBytes;
        },
        kPatienceMs));
    QCOMPARE(bigAnswers, kPipelined);
  }

  // Closing drops open connections; a request still arriving never reaches the handler.
  void closeDropsConnections() {
    Server server(ServerOptions{});
    int handled = 0;
    server.setHandler([&](Request, const QHostAddress&, Responder) { ++handled; });
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    Client client;
    QVERIFY(client.connectTo(server.serverPort()));
    client.socket.write("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
    QTRY_VERIFY(client.socket.bytesToWrite() == 0);
    server.close();
    QTRY_COMPARE(client.socket.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(handled, 0);
  }
};

QTEST_GUILESS_MAIN(HttpServerTest)
#include "tst_http_server.moc"
