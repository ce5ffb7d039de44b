// The request reader on raw bytes, whole and one byte at a time: both must read the same.

#include <QTest>

#include "tavrel/services/http/http_reader.h"

using tavrel::http::Limits;
using tavrel::http::RequestReader;

namespace {

// One read's result: the last state feed returned, the refusal status, and the parsed request's
// parts.
struct Outcome {
  RequestReader::State state = RequestReader::State::Head;
  // Holds refusal().status only when the state is Refused and 0 otherwise, matching the data
  // column where 0 means the request was read whole.
  int status = 0;
  QByteArray method;
  QByteArray path;
  QByteArray query;
  QByteArray body;
  QByteArray host;
  QByteArray rest;  // what stayed in the input
};

// Feeds the reader either the whole input in one call, or a buffer that grows by one byte per
// call. feed removes what it consumes from the buffer it is given, so in byte mode the reader must
// keep its progress across calls, each of which sees only the leftover plus one new byte.
Outcome read(QByteArray input, bool byteByByte, const Limits& limits) {
  RequestReader reader(limits);
  QByteArray pending;
  RequestReader::State state = RequestReader::State::Head;
  if (byteByByte) {
    for (char c : input) {
      pending.append(c);
      state = reader.feed(pending);
      // Stopping at the first final state keeps later bytes out of pending, so rest shows exactly
      // what that state left unconsumed.
      if (state == RequestReader::State::Complete || state == RequestReader::State::Refused) break;
    }
  } else {
    pending = input;
    state = reader.feed(pending);
  }
  Outcome out;
  out.state = state;
  out.status = state == RequestReader::State::Refused ? reader.refusal().status : 0;
  out.method = reader.request().method;
  out.path = reader.request().path;
  out.query = reader.request().query;
  out.body = reader.request().body;
  // The field is sent as "Host" but looked up as "host", so header lookup is expected to ignore
  // case.
  out.host = reader.request().header("host");
  out.rest = pending;
  return out;
}

}  // namespace

class HttpReaderTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void requests_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");  // 0: read whole
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addRow("plain GET") << QByteArray("GET /a/b?c=d HTTP/1.1\r\nHost: localhost\r\n\r\n") << 0
                               << QByteArray("/a/b") << QByteArray();
    QTest::addRow("bare LF lines") << QByteArray("GET /lf HTTP/1.1\nHost: localhost\n\n") << 0 << QByteArray("/lf")
                                   << QByteArray();
    // The Content-Length line ends in a bare LF and the blank line in CRLF; both count as line
    // ends, and the two-byte body "ok" follows.
    QTest::addRow("mixed line ends") << QByteArray("POST /m HTTP/1.1\r\nContent-Length: 2\n\r\nok") << 0
                                     << QByteArray("/m") << QByteArray("ok");
    // Empty lines before the request line are skipped rather than refused.
    QTest::addRow("empty lines before") << QByteArray("\r\n\nGET /e HTTP/1.0\r\n\r\n") << 0 << QByteArray("/e")
                                        << QByteArray();
    QTest::addRow("body") << QByteArray("POST /p HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello") << 0 << QByteArray("/p")
                          << QByteArray("hello");
    // A repeated Content-Length is accepted when every value is the same, whether the values come
    // in separate fields (their names differing in case) or in one comma list. Different values
    // are refused with 400.
    QTest::addRow("equal lengths twice") << QByteArray(
                                                "POST /p HTTP/1.1\r\nContent-Length: 3\r\ncontent-length: 3\r\n\r\nabc")
                                         << 0 << QByteArray("/p") << QByteArray("abc");
    QTest::addRow("equal lengths in a list") << QByteArray("POST /p HTTP/1.1\r\nContent-Length: 3, 3\r\n\r\nabc") << 0
                                             << QByteArray("/p") << QByteArray("abc");
    QTest::addRow("differing lengths") << QByteArray(
                                              "POST /p HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n")
                                       << 400 << QByteArray() << QByteArray();
    QTest::addRow("differing lengths in a list")
        << QByteArray("POST /p HTTP/1.1\r\nContent-Length: 3, 4\r\n\r\n") << 400 << QByteArray() << QByteArray();
    // Only plain digits make a length: a leading '+' is refused even though the rest would parse.
    QTest::addRow("signed length") << QByteArray("POST /p HTTP/1.1\r\nContent-Length: +3\r\n\r\nabc") << 400
                                   << QByteArray() << QByteArray();
    QTest::addRow("negative length") << QByteArray("POST /p HTTP/1.1\r\nContent-Length: -1\r\n\r\n") << 400
                                     << QByteArray() << QByteArray();
    // A length too long to fit a number is reported as too large (413), like 1025, which is one
    // byte over maxBodyBytes, rather than as malformed.
    QTest::addRow("length of 30 digits")
        << QByteArray("POST /p HTTP/1.1\r\nContent-Length: 999999999999999999999999999999\r\n\r\n") << 413
        << QByteArray() << QByteArray();
    QTest::addRow("length over the limit")
        << QByteArray("POST /p HTTP/1.1\r\nContent-Length: 1025\r\n\r\n") << 413 << QByteArray() << QByteArray();
    // Unlike Content-Length, a second Host field is refused even when its value is the same.
    QTest::addRow("two Host fields") << QByteArray("GET / HTTP/1.1\r\nHost: a\r\nHost: a\r\n\r\n") << 400
                                     << QByteArray() << QByteArray();
    QTest::addRow("chunked") << QByteArray("POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n") << 501
                             << QByteArray() << QByteArray();
    // Transfer-Encoding is refused with 501 even when a Content-Length is also present.
    QTest::addRow("chunked and a length")
        << QByteArray("POST /p HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\nabc") << 501
        << QByteArray() << QByteArray();
    // Only a 100-continue expectation is accepted; any other gives 417.
    QTest::addRow("other expectation") << QByteArray("POST /p HTTP/1.1\r\nExpect: 200-ok\r\n\r\n") << 417
                                       << QByteArray() << QByteArray();
    QTest::addRow("HTTP/2") << QByteArray("GET / HTTP/2.0\r\n\r\n") << 505 << QByteArray() << QByteArray();
    QTest::addRow("version garbage") << QByteArray("GET / HTTP/1.1x\r\n\r\n") << 400 << QByteArray() << QByteArray();
    QTest::addRow("two blanks in the line")
        << QByteArray("GET  / HTTP/1.1\r\n\r\n") << 400 << QByteArray() << QByteArray();
    QTest::addRow("absolute target") << QByteArray("GET http://x/ HTTP/1.1\r\n\r\n") << 400 << QByteArray()
                                     << QByteArray();
    QTest::addRow("method not a token") << QByteArray("GE(T / HTTP/1.1\r\n\r\n") << 400 << QByteArray() << QByteArray();
    QTest::addRow("blank before the colon")
        << QByteArray("GET / HTTP/1.1\r\nHost : a\r\n\r\n") << 400 << QByteArray() << QByteArray();
    QTest::addRow("folded field") << QByteArray("GET / HTTP/1.1\r\nX-A: 1\r\n 2\r\n\r\n") << 400 << QByteArray()
                                  << QByteArray();
    QTest::addRow("bare CR") << QByteArray("GET / HTTP/1.1\r\nX-A: 1\r2\r\n\r\n") << 400 << QByteArray()
                             << QByteArray();
    QTest::addRow("NUL in a value") << QByteArray("GET / HTTP/1.1\r\nX-A: 1") + '\0' + QByteArray("2\r\n\r\n") << 400
                                    << QByteArray() << QByteArray();
    QTest::addRow("no colon") << QByteArray("GET / HTTP/1.1\r\nnothing\r\n\r\n") << 400 << QByteArray() << QByteArray();
    // The head here is 20 bytes of request line with its CRLF, plus 8 of "X-Long: ", plus 2016 of
    // value, plus two CRLFs, which makes exactly 2048 bytes, the maxHeadBytes set in requests().
    QTest::addRow("long field just within the head")
        << QByteArray("GET /long HTTP/1.1\r\nX-Long: " + QByteArray(2048 - 32, 'a') + "\r\n\r\n") << 0
        << QByteArray("/long") << QByteArray();
    // With one more byte of value the head is 2049 bytes, one over maxHeadBytes, so it is refused
    // with 431.
    QTest::addRow("long field one byte over the head")
        << QByteArray("GET /long HTTP/1.1\r\nX-Long: " + QByteArray(2048 - 31, 'a') + "\r\n\r\n") << 431
        << QByteArray() << QByteArray();
    // "GET /" (5 bytes), plus 498 of path, plus " HTTP/1.1" (9 bytes) makes 512 bytes before the
    // CRLF. That equals maxRequestLineBytes and is still accepted.
    QTest::addRow("request line at its limit")
        << QByteArray("GET /" + QByteArray(512 - 14, 'a') + " HTTP/1.1\r\n\r\n") << 0
        << QByteArray("/" + QByteArray(512 - 14, 'a')) << QByteArray();
    QTest::addRow("head too large") << QByteArray("GET / HTTP/1.1\r\nX: " + QByteArray(3000, 'a') + "\r\n\r\n") << 431
                                    << QByteArray() << QByteArray();
    // Eleven fields against maxHeaderFields of 10 give 431, the same status as a head over its
    // byte limit.
    QTest::addRow("too many fields") << QByteArray("GET / HTTP/1.1\r\n" + QByteArray("A: 1\r\n").repeated(11) + "\r\n")
                                     << 431 << QByteArray() << QByteArray();
    // 5 + 600 + 9 = 614 bytes of request line exceeds 512, which gives 414 rather than 431.
    QTest::addRow("request line too long")
        << QByteArray("GET /" + QByteArray(600, 'a') + " HTTP/1.1\r\n\r\n") << 414 << QByteArray() << QByteArray();
  }

  void requests() {
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    Limits limits;
    limits.maxHeadBytes = 2048;
    limits.maxRequestLineBytes = 512;
    limits.maxHeaderFields = 10;
    limits.maxBodyBytes = 1024;
    // Both feeding modes must reach the same outcome, so no result may depend on where the input
    // is split.
    for (const bool byteByByte : {false, true}) {
      const Outcome out = read(input, byteByByte, limits);
      QCOMPARE(out.status, status);
      if (status != 0) {
        QCOMPARE(out.state, RequestReader::State::Refused);
        continue;
      }
      QCOMPARE(out.state, RequestReader::State::Complete);
      QCOMPARE(out.path, path);
      QCOMPARE(out.body, body);
      // An empty rest means the reader took exactly one request and no bytes beyond it.
      QVERIFY(out.rest.isEmpty());
    }
  }

  // A second request waits in the input for next(); its body is not taken by the first.
  void pipelinedRequests() {
    QByteArray input("POST /one HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcGET /two?x=1 HTTP/1.1\r\nHost: h\r\n\r\n");
    RequestReader reader;
    // feed stops after the three body bytes "abc", so the second request stays at the front of
    // input.
    QCOMPARE(reader.feed(input), RequestReader::State::Complete);
    QCOMPARE(reader.request().body, QByteArray("abc"));
    QVERIFY(input.startsWith("GET /two"));
    QCOMPARE(reader.feed(input), RequestReader::State::Complete);  // nothing read until next()
    // next() readies the reader for the following request; until then further feeds leave input
    // untouched.
    reader.next();
    QCOMPARE(reader.feed(input), RequestReader::State::Complete);
    QCOMPARE(reader.request().path, QByteArray("/two"));
    QCOMPARE(reader.request().query, QByteArray("x=1"));
    QCOMPARE(reader.request().header("host"), QByteArray("h"));
    QVERIFY(input.isEmpty());
  }

  void connectionOptions_data() {
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("keepAlive");
    QTest::addColumn<bool>("expectsContinue");
    // HTTP/1.1 keeps the connection alive unless Connection says close; HTTP/1.0 closes unless it
    // says keep-alive. The "Close" and "100-Continue" rows show these values are matched without
    // regard to case.
    QTest::addRow("1.1") << QByteArray("GET / HTTP/1.1\r\n\r\n") << true << false;
    QTest::addRow("1.1 close") << QByteArray("GET / HTTP/1.1\r\nConnection: Close\r\n\r\n") << false << false;
    QTest::addRow("1.0") << QByteArray("GET / HTTP/1.0\r\n\r\n") << false << false;
    QTest::addRow("1.0 keep-alive") << QByteArray("GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n") << true << false;
    QTest::addRow("continue") << QByteArray("POST / HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 1\r\n\r\n")
                              << true << true;
  }

  void connectionOptions() {
    QFETCH(QByteArray, head);
    QFETCH(bool, keepAlive);
    QFETCH(bool, expectsContinue);
    RequestReader reader;
    // The "continue" row announces one body byte but sends none, so the state need not be
    // Complete; only a refusal is ruled out here.
    QVERIFY(reader.feed(head) != RequestReader::State::Refused);
    QCOMPARE(reader.request().keepAlive(), keepAlive);
    QCOMPARE(reader.request().expectsContinue(), expectsContinue);
  }
};

QTEST_GUILESS_MAIN(HttpReaderTest)
#include "tst_http_reader.moc"
