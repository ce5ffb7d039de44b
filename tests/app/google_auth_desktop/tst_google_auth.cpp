// The desktop Google sign-in, driven through real HTTP requests to its loopback listener. The
// browser, the file system, the environment and the cloud sign-in are stand-ins.

#include <qcoroabstractsocket.h>
#include <qcorotimer.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/google_auth.h"
#include "app/google_auth_desktop.h"
#include "orvessa_settings.h"
#include "support/await.h"
#include "support/manual_clock.h"
#include "tavrel/channel/platform_exception.h"

using namespace std::chrono_literals;
using orvessa::GoogleDesktopSeams;
using tavrel::testing::await;

namespace {

// Collects one reply from the listener, parsed by exchange.
struct Answer {
  bool continued = false;  // an interim "100 Continue" came first
  // Taken from the second word of the status line. It stays 0 when no reply arrived.
  int status = 0;
  // The status line and headers of the final reply, without the blank line that ends them.
  QByteArray head;
  QByteArray body;
};

// One request on its own connection; the listener closes the connection after its reply. A
// `body` is sent only after the listener's interim answer, as a client that asked for one does.
QCoro::Task<Answer> exchange(quint16 port, QByteArray request, QByteArray body = {}) {
  // The socket lives in the coroutine frame, so it stays open across each co_await until exchange
  // returns.
  QTcpSocket socket;
  // A failed connect throws. Inside browse that ends the remaining steps and lands in
  // browserError.
  if (!co_await qCoro(socket).connectToHost(QHostAddress(QHostAddress::LocalHost), port, QIODevice::ReadWrite, 10s))
    throw std::runtime_error("cannot connect to the listener");
  // For ordinary steps the body is already part of `request` through requestBytes. Only `body`
  // waits for the interim answer.
  socket.write(request);
  Answer answer;
  QByteArray all;
  if (!body.isEmpty()) {
    // Reads until a complete head has arrived. It gives up after 20 s without data and then sends
    // the body anyway.
    while (!all.contains("\r\n\r\n")) {
      if (!co_await qCoro(socket).waitForReadyRead(20s)) break;
      all += socket.readAll();
    }
    // Only an interim 100 status line counts. A final status sent straight away leaves `continued`
    // false.
    answer.continued = all.startsWith("HTTP/1.1 100 ");
    // Drops the interim head so that `all` then starts with the final reply's bytes.
    all.remove(0, all.indexOf("\r\n\r\n") + 4);
    socket.write(body);
  }
  // The listener closes after each reply, so waiting for the disconnect gathers the whole reply. A
  // 20 s wait without a disconnect ends the loop.
  while (socket.state() == QAbstractSocket::ConnectedState)
    if (!co_await qCoro(socket).waitForDisconnected(20s)) break;
  // Bytes still buffered after the close are read here, so the final reply is complete.
  all += socket.readAll();
  // With no blank line in the reply, left(-1) keeps everything as the head and the body stays
  // empty.
  const qsizetype end = all.indexOf("\r\n\r\n");
  answer.head = all.left(end);
  answer.body = end < 0 ? QByteArray() : all.mid(end + 4);
  // For "HTTP/1.1 413 Payload Too Large" the second space-separated word is "413". An empty reply
  // yields an empty word, and toInt turns that into 0.
  answer.status = all.split(' ').value(1).toInt();
  co_return answer;
}

// Leaves the %H placeholder for the caller to replace. Content-Length is the body's byte count,
// for example 43 for kTokens.
QByteArray requestBytes(const QByteArray& method, const QByteArray& target, const QByteArray& body) {
  return method + ' ' + target + " HTTP/1.1\r\nHost: %H\r\nContent-Type: application/json\r\nContent-Length: " +
         QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// One request of the stand-in browser after it loaded the page. "%S" in the target stands for
// the run's state, "%H" for the page address's host and port, "%P" for the port; `raw`, when set, is sent as it is
// (with the same substitutions).
struct Step {
  QByteArray method;
  QByteArray target;
  QByteArray body;
  // A complete request text, used in place of the three fields above. It allows malformed or
  // unusual requests, such as a missing Host or a wrong Content-Length.
  QByteArray raw;
  QByteArray afterContinue;  // with `raw`: the body, sent once the listener asked for it
};

// The stand-ins of one run and what they saw.
struct Fake {
  // The value returned for LOCALAPPDATA. nullopt means the variable is unset, which is distinct
  // from an empty value.
  std::optional<QString> localAppData;
  // Paths for which fileExists reports true. Every other path reports false.
  QSet<QString> existing;
  // When false, openLink reports failure without loading the page.
  bool linkOpens = true;
  bool failExistenceTest = false;
  bool failStart = false;
  // Extra time openLink waits after browsing, before it reports success and restarts
  // sinceBrowserStart.
  std::chrono::milliseconds openDelay{0};
  QList<Step> steps;
  // When set, credentialSignIn rethrows it after recording its arguments.
  std::exception_ptr credentialFailure;

  // Every path fileExists was asked about, in asking order, including the one that throws.
  QStringList tested;
  QString startedProgram;
  QStringList startedArguments;
  int starts = 0;
  QList<QUrl> opened;
  // Set from the page address both by startDetached and by openLink, before either can fail. This
  // lets tests probe the listener even after a failed start.
  quint16 port = 0;
  // The state read from the page. It stays empty when the page holds no 64-digit lowercase hex
  // state.
  QString state;
  Answer page;
  // One entry per step sent, in step order. It is shorter than `steps` when an exchange threw.
  QList<Answer> answers;
  QString browserError;
  // `browsing` is set when browse starts and `browsed` when it ends, even after an error. cleanup
  // waits on the pair.
  bool browsing = false;
  bool browsed = false;
  // Restarted when the process starts, or when openLink is about to report success. Tests read it
  // to measure the wait from the browser start.
  QElapsedTimer sinceBrowserStart;
  int credentialCalls = 0;
  // Stored exactly as the run passed them, so nullopt and an empty string stay distinct.
  std::optional<QString> idToken;
  std::optional<QString> accessToken;
};

// What the stand-in browser does with the page address: load the page, read its state, send the
// steps in order.
QCoro::Task<> browse(Fake* fake, QUrl url) {
  // Set first, so cleanup waits for this browse even if the page request fails.
  fake->browsing = true;
  try {
    fake->port = static_cast<quint16>(url.port());
    // The Host header value, for example "localhost:50123" for port 50123. The listener rejects
    // requests for other host names.
    const QByteArray host = "localhost:" + QByteArray::number(fake->port);
    fake->page = co_await exchange(fake->port, requestBytes("GET", "/", {}).replace("%H", host));
    // Captures exactly 64 lowercase hex digits from the page script. Any other shape leaves
    // `state` empty.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("var state = \"([0-9a-f]{64})\";")).match(QString::fromUtf8(fake->page.body));
    fake->state = match.captured(1);
    const QByteArray state = fake->state.toLatin1();
    // Each exchange is awaited before the next begins, so the listener sees the steps one at a
    // time and in order.
    for (const Step& step : std::as_const(fake->steps)) {
      QByteArray request = step.raw.isEmpty() ? requestBytes(step.method, step.target, step.body) : step.raw;
      // The placeholders are replaced in raw requests too. %S becomes the captured state and %P
      // the bare port.
      fake->answers.append(co_await exchange(
          fake->port, request.replace("%S", state).replace("%H", host).replace("%P", QByteArray::number(fake->port)),
          step.afterContinue));
    }
  } catch (const std::exception& error) {
    fake->browserError = QString::fromUtf8(error.what());
  }
  fake->browsed = true;
}

QCoro::Task<bool> openLink(Fake* fake, QUrl url) {
  // The address is recorded before the linkOpens check, so a refused open still shows up in
  // `opened`.
  fake->opened.append(url);
  fake->port = static_cast<quint16>(url.port());
  if (!fake->linkOpens) co_return false;
  // Unlike the started process, this path finishes every step before reporting success. Its
  // requests therefore reach the listener before the run begins its wait.
  co_await browse(fake, url);
  if (fake->openDelay.count() > 0) co_await QCoro::sleepFor(fake->openDelay);
  // The limit is measured from here, after the page was loaded and the delay waited out.
  fake->sinceBrowserStart.start();
  co_return true;
}

QCoro::Task<> credentialSignIn(Fake* fake, std::optional<QString> idToken, std::optional<QString> accessToken) {
  // Arguments are recorded before any rethrow, so a refused credential still counts one call and
  // keeps its tokens.
  ++fake->credentialCalls;
  fake->idToken = idToken;
  fake->accessToken = accessToken;
  if (fake->credentialFailure) std::rethrow_exception(fake->credentialFailure);
  co_return;
}

// Seams that lead every run to `fake`. A started "Chrome" browses on a later turn of the event
// loop, after the start returned; the link opener browses before it reports success.
GoogleDesktopSeams seamsFor(Fake* fake, std::chrono::milliseconds limit) {
  GoogleDesktopSeams seams;
  // Two fixed install paths are tried first, then the LOCALAPPDATA value joined with the suffix.
  // In the test data an empty value leaves the suffix alone.
  seams.chrome =
      orvessa::ChromeCandidates{{QStringLiteral("C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe"),
                                 QStringLiteral("C:\\Program Files (x86)\\Google\\Chrome\\Application\\chrome.exe")},
                                QStringLiteral("LOCALAPPDATA"),
                                QStringLiteral("\\Google\\Chrome\\Application\\chrome.exe")};
  // Only LOCALAPPDATA is answered. Every other variable reads as unset.
  seams.system.environmentValue = [fake](const QString& name) -> std::optional<QString> {
    if (name == QStringLiteral("LOCALAPPDATA")) return fake->localAppData;
    return std::nullopt;
  };
  // The path is recorded before the throw, so `tested` also shows the failing call.
  seams.system.fileExists = [fake](const QString& path) {
    fake->tested.append(path);
    if (fake->failExistenceTest) throw std::runtime_error("existence test failed");
    return fake->existing.contains(path);
  };
  seams.system.startDetached = [fake](const QString& program, const QStringList& arguments) {
    // The page address is the second argument, after "--new-window". Its port is read before
    // failStart is checked, so a failed start still leaves the port for refusesConnections.
    fake->port = static_cast<quint16>(QUrl(arguments.value(1)).port());
    if (fake->failStart) throw tavrel::ProcessStartError("cannot start");
    ++fake->starts;
    fake->startedProgram = program;
    fake->startedArguments = arguments;
    fake->sinceBrowserStart.start();
    const QUrl url(arguments.value(1));
    // A zero-delay timer defers browsing to a later turn of the event loop. startDetached returns
    // at once, and the requests arrive while the run is already waiting.
    QTimer::singleShot(0, [fake, url] { browse(fake, url); });
  };
  seams.system.openLink = [fake](QUrl url) { return openLink(fake, std::move(url)); };
  seams.signInWithCredential = [fake](std::optional<QString> idToken, std::optional<QString> accessToken) {
    return credentialSignIn(fake, std::move(idToken), std::move(accessToken));
  };
  // Limits how long the run waits for a result. init sets 60 s, and single tests shorten it.
  seams.timeLimit = limit;
  return seams;
}

struct Outcome {
  bool completed = false;
  QString code;
  QString message;
  QString other;  // what() of a failure that is not the sign-in client's
};

// Blocks in `await` until the run ends. A PlatformException fills code and message, any other
// std::exception fills `other`, and `completed` is set only when nothing was thrown.
Outcome signIn() {
  Outcome outcome;
  try {
    await(orvessa::GoogleAuth::signIn());
    outcome.completed = true;
  } catch (const tavrel::PlatformException& error) {
    outcome.code = error.code();
    outcome.message = error.message();
  } catch (const std::exception& error) {
    outcome.other = QString::fromUtf8(error.what());
  }
  return outcome;
}

// Blocks up to 10 s. It is true only for an active refusal; a timeout or a successful connection
// both give false.
bool refusesConnections(quint16 port) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  return !socket.waitForConnected(10000) && socket.error() == QAbstractSocket::ConnectionRefusedError;
}

// 43 bytes long, which is the Content-Length written into the raw token rows.
const QByteArray kTokens = R"({"idToken":"id-1","accessToken":"access-1"})";
const QByteArray kRightToken = "/token?state=%S";
const QByteArray kRightCancel = "/cancel?state=%S";

// A 64-digit state that differs from the run's in its last digit.
const QByteArray kWrongToken = "/token?state=%Sx";
// A fixed state that is not the one the run drew, so the cancel carries a wrong state.
const QByteArray kWrongCancel = "/cancel?state=0000000000000000000000000000000000000000000000000000000000000000";

}  // namespace

class GoogleAuthTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // QTest calls init before every test function and before every data row, so each row gets a
  // fresh Fake and a 60 s limit.
  void init() {
    _fake = std::make_unique<Fake>();
    GoogleDesktopSeams::current() = seamsFor(_fake.get(), 60s);
  }
  void cleanup() {
    // Restores the default seams, so later code never reaches the Fake that init replaces.
    GoogleDesktopSeams::current() = GoogleDesktopSeams();
    // A browser started on its own may still be reading its last answer.
    QTRY_VERIFY_WITH_TIMEOUT(!_fake->browsing || _fake->browsed, 30000);
  }

  void servesThePageAnyNumberOfTimes() {
    _fake->steps = {{"GET", "/", {}, {}},
                    {{}, {}, {}, "GET /?state=%S HTTP/1.1\r\nHost: 127.0.0.1:%P\r\n\r\n"},
                    {"GET", kRightCancel, {}, {}}};
    const Outcome outcome = signIn();
    QCOMPARE(_fake->browserError, QString());
    QCOMPARE(_fake->page.status, 200);
    QVERIFY(_fake->page.head.contains("\r\nContent-Type: text/html; charset=utf-8"));
    QCOMPARE(_fake->state.size(), 64);
    QCOMPARE(_fake->answers[0].status, 200);
    // The bodies must match the first load byte for byte, so the state does not change within a
    // run.
    QCOMPARE(_fake->answers[0].body, _fake->page.body);
    QCOMPARE(_fake->answers[1].body, _fake->page.body);
    QCOMPARE(outcome.code, QStringLiteral("canceled"));

    // Every run draws its own state and port.
    const QString firstState = _fake->state;
    // init does not run again inside one test function, so the same Fake is reused. `state` is
    // overwritten by the second run's page.
    _fake->steps = {{"GET", kRightCancel, {}, {}}};
    signIn();
    QCOMPARE(_fake->state.size(), 64);
    QVERIFY(_fake->state != firstState);
  }

  // Requests outside the protocol get 404 and leave the run waiting: the correct cancel that
  // follows still decides, and no credential sign-in happens.
  void otherRequestsGet404_data() {
    // Each row sends one request the listener must turn away and states the status it expects.
    QTest::addColumn<Step>("step");
    QTest::addColumn<int>("status");
    QTest::addRow("HEAD /") << Step{"HEAD", "/", {}, {}} << 404;
    QTest::addRow("PUT /") << Step{"PUT", "/", kTokens, {}} << 404;
    QTest::addRow("POST /") << Step{"POST", "/", kTokens, {}} << 404;
    QTest::addRow("get lower case") << Step{"get", "/", {}, {}} << 404;
    QTest::addRow("unknown path") << Step{"GET", "/index.html", {}, {}} << 404;
    QTest::addRow("token without state") << Step{"POST", "/token", kTokens, {}} << 404;
    QTest::addRow("token with another state") << Step{"POST", kWrongToken, kTokens, {}} << 404;
    QTest::addRow("token with empty state") << Step{"POST", "/token?state=", kTokens, {}} << 404;
    QTest::addRow("token by GET") << Step{"GET", kRightToken, {}, {}} << 404;
    QTest::addRow("token path encoded") << Step{"POST", "/%74oken?state=%S", kTokens, {}} << 404;
    QTest::addRow("cancel without state") << Step{"POST", "/cancel", {}, {}} << 404;
    QTest::addRow("cancel with another state") << Step{"GET", kWrongCancel, {}, {}} << 404;
    QTest::addRow("state in another parameter") << Step{"POST", "/token?State=%S", kTokens, {}} << 404;
    // Only the head is sent. The declared length alone must draw 413 without the listener reading
    // a body.
    QTest::addRow("declared body too large")
        << Step{{}, {}, {}, "POST /token?state=%S HTTP/1.1\r\nHost: %H\r\nContent-Length: 2000000\r\n\r\n"} << 413;
    QTest::addRow("page for another host name")
        << Step{{}, {}, {}, "GET / HTTP/1.1\r\nHost: orvessa.example:%P\r\n\r\n"} << 404;
    QTest::addRow("token for another host name")
        << Step{{},
                {},
                {},
                "POST /token?state=%S HTTP/1.1\r\nHost: orvessa.example:%P\r\nContent-Length: 43\r\n\r\n" + kTokens}
        << 404;
    QTest::addRow("token without a host")
        << Step{{}, {}, {}, "POST /token?state=%S HTTP/1.1\r\nContent-Length: 43\r\n\r\n" + kTokens} << 404;
  }
  // The bad request comes first and a correct cancel follows. A run still waiting when the cancel
  // arrives shows that the bad request ended nothing.
  void otherRequestsGet404() {
    QFETCH(Step, step);
    QFETCH(int, status);
    _fake->steps = {step, {"POST", kRightCancel, {}, {}}};
    const Outcome outcome = signIn();
    QCOMPARE(_fake->browserError, QString());
    QCOMPARE(_fake->answers[0].status, status);
    // Rejections carry no body.
    QCOMPARE(_fake->answers[0].body, QByteArray());
    QCOMPARE(_fake->answers[1].status, 200);
    QCOMPARE(outcome.code, QStringLiteral("canceled"));
    QCOMPARE(outcome.message, QStringLiteral("canceled"));
    QCOMPARE(_fake->credentialCalls, 0);
  }

  void cancelWithAnyMethod_data() {
    QTest::addColumn<QByteArray>("method");
    // When true, a browser executable is found and started, so the cancel arrives while the run
    // waits. When false, openLink sends it before the wait begins.
    QTest::addColumn<bool>("afterStart");
    QTest::addRow("GET, while waiting") << QByteArray("GET") << true;
    QTest::addRow("POST, while waiting") << QByteArray("POST") << true;
    QTest::addRow("PUT, before the wait") << QByteArray("PUT") << false;
    QTest::addRow("DELETE, before the wait") << QByteArray("DELETE") << false;
  }
  void cancelWithAnyMethod() {
    QFETCH(QByteArray, method);
    QFETCH(bool, afterStart);
    // Making the first candidate exist selects the started-process path, with its deferred browse.
    if (afterStart) _fake->existing = {QStringLiteral("C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe")};
    _fake->steps = {{method, kRightCancel, {}, {}}};
    const Outcome outcome = signIn();
    // On the started-process path the run can end before the browser has read the cancel reply, so
    // the test waits for browse to finish.
    QTRY_VERIFY_WITH_TIMEOUT(_fake->browsed, 30000);
    QCOMPARE(_fake->browserError, QString());
    // value(0) yields a default Answer with status 0 when no answer was recorded, which fails the
    // comparison rather than crashing.
    QCOMPARE(_fake->answers.value(0).status, 200);
    QCOMPARE(_fake->answers.value(0).body, QByteArray());
    QCOMPARE(outcome.code, QStringLiteral("canceled"));
    QCOMPARE(outcome.message, QStringLiteral("canceled"));
    QCOMPARE(_fake->credentialCalls, 0);
  }

  // The first "/token" or "/cancel" with the right state decides; later ones get 200 and change
  // nothing, also while the credential sign-in runs.
  void firstResultDecides() {
    _fake->existing = {QStringLiteral("C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe")};
    // A token, a second token, then two cancels by different methods, all with the right state.
    // Only the first may reach the credential sign-in.
    _fake->steps = {{"POST", kRightToken, kTokens, {}},
                    {"POST", kRightToken, R"({"idToken":"id-2","accessToken":"access-2"})", {}},
                    {"POST", kRightCancel, {}, {}},
                    {"GET", kRightCancel, {}, {}}};
    // Hold the credential sign-in until the browser is done, so the later requests reach the
    // listener while the run is still under way.
    GoogleDesktopSeams::current().signInWithCredential = [fake = _fake.get()](std::optional<QString> idToken,
                                                                              std::optional<QString> accessToken) {
      return heldCredentialSignIn(fake, std::move(idToken), std::move(accessToken));
    };
    const Outcome outcome = signIn();
    QVERIFY2(outcome.completed, qPrintable(outcome.code + outcome.other));
    QCOMPARE(_fake->browserError, QString());
    // All four requests were answered, including the three that came after the deciding one.
    QCOMPARE(_fake->answers.size(), 4);
    for (const Answer& answer : std::as_const(_fake->answers)) QCOMPARE(answer.status, 200);
    QCOMPARE(_fake->credentialCalls, 1);
    // The first token's values arrived, not the second post's "id-2".
    QCOMPARE(_fake->idToken, std::optional<QString>(QStringLiteral("id-1")));
    QCOMPARE(_fake->accessToken, std::optional<QString>(QStringLiteral("access-1")));
  }

  // A client that waits for the interim answer before it sends the body (as command-line HTTP
  // clients do for larger bodies) gets it, and its token counts.
  void tokenSentAfterContinue() {
    // The raw head announces "Expect: 100-continue", and the 43-byte kTokens is sent only after
    // the interim reply.
    _fake->steps = {{{},
                     {},
                     {},
                     "POST /token?state=%S HTTP/1.1\r\nHost: %H\r\nExpect: 100-continue\r\nContent-Length: 43\r\n\r\n",
                     kTokens}};
    const Outcome outcome = signIn();
    QVERIFY2(outcome.completed, qPrintable(outcome.code + outcome.other));
    QVERIFY(_fake->answers.value(0).continued);
    QCOMPARE(_fake->answers.value(0).status, 200);
    QCOMPARE(_fake->idToken, std::optional<QString>(QStringLiteral("id-1")));
  }

  void tokenBodies_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    // An empty code means the run completes through the credential sign-in. Otherwise the run
    // fails with that code and message.
    QTest::addColumn<QString>("code");  // empty: the run completes through the credential sign-in
    QTest::addColumn<QString>("message");
    QTest::addColumn<QVariant>("idToken");  // invalid: none
    QTest::addColumn<QVariant>("accessToken");
    const QString canceled = QStringLiteral("canceled");
    const QString unknown = QStringLiteral("unknown");
    const QString missing = QStringLiteral("missing-token");
    // Bodies that are not valid UTF-8 draw 500. Malformed bodies that do decode, such as an array,
    // a non-string value or text that is not JSON, get 200 but are ignored, so those rows end at
    // the time limit as canceled.
    QTest::addRow("not UTF-8") << QByteArray("{\"idToken\":\"\xff\xfe\"}") << 500 << canceled << canceled << QVariant()
                               << QVariant();
    QTest::addRow("UTF-8 cut short") << QByteArray("{\"idToken\":\"\xc3") << 500 << canceled << canceled << QVariant()
                                     << QVariant();
    QTest::addRow("JSON array") << QByteArray(R"(["id-1","access-1"])") << 200 << canceled << canceled << QVariant()
                                << QVariant();
    QTest::addRow("number value") << QByteArray(R"({"idToken":"id-1","accessToken":"a","n":1})") << 200 << canceled
                                  << canceled << QVariant() << QVariant();
    QTest::addRow("not JSON") << QByteArray("idToken=id-1") << 200 << canceled << canceled << QVariant() << QVariant();
    // An object without usable tokens ends the run at once with unknown / missing-token.
    QTest::addRow("empty object") << QByteArray("{}") << 200 << unknown << missing << QVariant() << QVariant();
    QTest::addRow("both empty") << QByteArray(R"({"idToken":"","accessToken":""})") << 200 << unknown << missing
                                << QVariant() << QVariant();
    QTest::addRow("both null") << QByteArray(R"({"idToken":null,"accessToken":null})") << 200 << unknown << missing
                               << QVariant() << QVariant();
    // An empty idToken next to a real access token still signs in. The ID token is passed on as an
    // empty string, not as nullopt.
    QTest::addRow("only access token, empty ID token")
        << QByteArray(R"({"idToken":"","accessToken":"access-1"})") << 200 << QString() << QString()
        << QVariant(QString()) << QVariant(QStringLiteral("access-1"));
    QTest::addRow("only access token, no ID token") << QByteArray(R"({"accessToken":"access-1"})") << 200 << QString()
                                                    << QString() << QVariant() << QVariant(QStringLiteral("access-1"));
    // A null accessToken reaches the credential sign-in as nullopt, and the unknown "extra" key
    // does not stop the run.
    QTest::addRow("only ID token, other keys carried along")
        << QByteArray(R"({"idToken":"id-1","accessToken":null,"extra":"x"})") << 200 << QString() << QString()
        << QVariant(QStringLiteral("id-1")) << QVariant();
    QTest::addRow("non-ASCII kept") << QByteArray("{\"idToken\":\"\xc3\xbc-\\u00e9\",\"accessToken\":\"a\"}") << 200
                                    << QString() << QString() << QVariant(QStringLiteral(u"\u00fc-\u00e9"))
                                    << QVariant(QStringLiteral("a"));
  }
  void tokenBodies() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QVariant, idToken);
    QFETCH(QVariant, accessToken);
    // Short, since some rows end only at the limit; the post happens before the wait begins.
    const auto limit = 300ms;
    GoogleDesktopSeams::current().timeLimit = limit;
    _fake->steps = {{"POST", kRightToken, body, {}}};
    const Outcome outcome = signIn();
    // Read right after the run ends, so it is roughly the time from the browser start to the end
    // of the run.
    const qint64 afterStart = _fake->sinceBrowserStart.elapsed();
    QCOMPARE(_fake->browserError, QString());
    QCOMPARE(_fake->answers.value(0).status, status);
    QCOMPARE(_fake->answers.value(0).body, QByteArray());
    QCOMPARE(outcome.code, code);
    QCOMPARE(outcome.message, message);
    QCOMPARE(outcome.other, QString());
    // A canceled row must have lasted at least half the limit, here 150 ms. This shows it ended by
    // the timeout and not at once.
    if (code == QStringLiteral("canceled")) QVERIFY(afterStart >= limit.count() / 2);
    if (!code.isEmpty()) {
      QCOMPARE(_fake->credentialCalls, 0);
      return;
    }
    QCOMPARE(_fake->credentialCalls, 1);
    // An invalid QVariant means no token (nullopt). A valid one, even an empty string, means that
    // string.
    const auto asOptional = [](const QVariant& v) { return v.isValid() ? std::optional(v.toString()) : std::nullopt; };
    QCOMPARE(_fake->idToken, asOptional(idToken));
    QCOMPARE(_fake->accessToken, asOptional(accessToken));
  }

  // The limit counts from the browser start: a start slower than the limit leaves the whole
  // limit for the result.
  void timeLimitCountsFromBrowserStart() {
    // No executable exists here, so openLink is used. It browses, then sleeps 800 ms before
    // reporting success.
    const auto limit = 400ms;
    GoogleDesktopSeams::current().timeLimit = limit;
    _fake->openDelay = 2 * limit;
    const Outcome outcome = signIn();
    QCOMPARE(outcome.code, QStringLiteral("canceled"));
    // At least 200 ms passed after openLink reported success. A limit counted from the start of
    // the run would have expired during the 800 ms delay.
    QVERIFY(_fake->sinceBrowserStart.elapsed() >= limit.count() / 2);
  }

  // The wait is 240 s to the millisecond from the browser start: a token posted 1 ms before
  // the end signs in, one posted at the end is too late. The clock is moved by hand.
  void timeLimitEdges_data() {
    QTest::addColumn<int>("postedAtMs");
    QTest::addColumn<bool>("counts");
    QTest::addRow("at 239.999 s") << 239999 << true;
    QTest::addRow("at 240 s") << 240000 << false;
  }
  void timeLimitEdges() {
    QFETCH(int, postedAtMs);
    QFETCH(bool, counts);
    // The default limit is 240000 ms, and the test runs with that value.
    QCOMPARE(GoogleDesktopSeams().timeLimit, std::chrono::milliseconds(240000));
    // The clock is advanced by hand, so the run's 240 s timer fires only through clock.advance.
    orvessa::test::ManualClock clock;
    GoogleDesktopSeams::current().timeLimit = GoogleDesktopSeams().timeLimit;
    // Starting the run without awaiting it lets the test move the clock and post while the run
    // waits.
    QCoro::Task<> run = orvessa::GoogleAuth::signIn();
    QTRY_VERIFY_WITH_TIMEOUT(_fake->browsed, 30000);
    QCOMPARE(_fake->browserError, QString());
    // Exactly one timer was started, for the full limit.
    QTRY_COMPARE(clock.started().size(), 1);
    QCOMPARE(clock.started().first(), std::chrono::milliseconds(240000));
    clock.advance(std::chrono::milliseconds(postedAtMs));

    if (counts) {
      const QByteArray host = "localhost:" + QByteArray::number(_fake->port);
      // Posted after the clock moved. At 239999 ms the timer has not fired, so the token is
      // accepted.
      const Answer posted = await(exchange(
          _fake->port, requestBytes("POST", "/token?state=" + _fake->state.toLatin1(), kTokens).replace("%H", host)));
      QCOMPARE(posted.status, 200);
    }
    QString code;
    try {
      await(std::move(run));
    } catch (const tavrel::PlatformException& error) {
      code = error.code();
    }
    // At 240000 ms the timer fires before any post, so the run fails with canceled and no
    // credential sign-in happens.
    QCOMPARE(code, counts ? QString() : QStringLiteral("canceled"));
    QCOMPARE(_fake->credentialCalls, counts ? 1 : 0);
    // Either way the run is over and its listener gone.
    QVERIFY(refusesConnections(_fake->port));
  }

  void findsTheBrowser_data() {
    // Each row sets LOCALAPPDATA (nullopt means unset), lists the paths that exist, and states the
    // paths asked about in order and which one is started.
    QTest::addColumn<std::optional<QString>>("localAppData");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QStringList>("tested");
    QTest::addColumn<QString>("started");  // empty: the link opener
    const QString first = QStringLiteral("C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe");
    const QString second = QStringLiteral("C:\\Program Files (x86)\\Google\\Chrome\\Application\\chrome.exe");
    const QString user = QStringLiteral("C:\\Users\\u\\AppData\\Local\\Google\\Chrome\\Application\\chrome.exe");
    const QString rootless = QStringLiteral("\\Google\\Chrome\\Application\\chrome.exe");
    const std::optional<QString> unset;
    const std::optional<QString> local(QStringLiteral("C:\\Users\\u\\AppData\\Local"));
    // The search stops at the first path that exists, so only one path is tested when all three
    // exist.
    QTest::addRow("first") << local << QStringList{first, second, user} << QStringList{first} << first;
    QTest::addRow("second") << unset << QStringList{second} << QStringList{first, second} << second;
    QTest::addRow("per user") << local << QStringList{user} << QStringList{first, second, user} << user;
    // A set but empty variable still yields a per-user candidate: the bare suffix is tested and
    // started.
    QTest::addRow("per user, empty variable") << std::optional<QString>(QString()) << QStringList{rootless}
                                              << QStringList{first, second, rootless} << rootless;
    // With the variable unset, no per-user candidate is built. Paths that exist under that name
    // are never asked about, and the link opener is used.
    QTest::addRow("variable not set: link opener")
        << unset << QStringList{user, rootless} << QStringList{first, second} << QString();
    QTest::addRow("none found: link opener") << local << QStringList() << QStringList{first, second, user} << QString();
  }
  void findsTheBrowser() {
    QFETCH(std::optional<QString>, localAppData);
    QFETCH(QStringList, existing);
    QFETCH(QStringList, tested);
    QFETCH(QString, started);
    _fake->localAppData = localAppData;
    _fake->existing = QSet<QString>(existing.begin(), existing.end());
    _fake->steps = {{"POST", kRightToken, kTokens, {}}};
    const Outcome outcome = signIn();
    QVERIFY2(outcome.completed, qPrintable(outcome.code + outcome.other));
    QCOMPARE(_fake->tested, tested);
    const QString address = QStringLiteral("http://localhost:%1/").arg(_fake->port);
    QVERIFY(_fake->port != 0);
    if (started.isEmpty()) {
      QCOMPARE(_fake->starts, 0);
      QCOMPARE(_fake->opened, QList<QUrl>{QUrl(address)});
    } else {
      QCOMPARE(_fake->starts, 1);
      QCOMPARE(_fake->startedProgram, started);
      // The started program always receives exactly "--new-window" and the address.
      QCOMPARE(_fake->startedArguments, (QStringList{QStringLiteral("--new-window"), address}));
      QVERIFY(_fake->opened.isEmpty());
    }
    QCOMPARE(_fake->credentialCalls, 1);
  }

  // Whatever ends the run after the listener was bound, the listener is closed first.
  void everyOutcomeClosesTheListener_data() {
    // Each row names how the run ends and what Outcome should hold. `other` is for failures that
    // are not PlatformException.
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("other");
    QTest::addRow("no browser") << QStringLiteral("no browser") << QStringLiteral("unknown")
                                << QStringLiteral("no-browser") << QString();
    QTest::addRow("existence test fails")
        << QStringLiteral("existence") << QString() << QString() << QStringLiteral("existence test failed");
    QTest::addRow("start fails") << QStringLiteral("start") << QString() << QString() << QStringLiteral("cannot start");
    QTest::addRow("credential refused") << QStringLiteral("credential") << QStringLiteral("invalid-credential")
                                        << QStringLiteral("bad token") << QString();
    QTest::addRow("signed in") << QStringLiteral("success") << QString() << QString() << QString();
  }
  void everyOutcomeClosesTheListener() {
    QFETCH(QString, ending);
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QString, other);
    const QString chrome = QStringLiteral("C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe");
    // Each ending is produced by a different Fake switch. A credential refusal throws a
    // PlatformException built from the row's code and message.
    if (ending == QStringLiteral("no browser")) _fake->linkOpens = false;
    if (ending == QStringLiteral("existence")) _fake->failExistenceTest = true;
    if (ending == QStringLiteral("start")) {
      _fake->existing = {chrome};
      _fake->failStart = true;
    }
    if (ending == QStringLiteral("credential"))
      _fake->credentialFailure = std::make_exception_ptr(tavrel::PlatformException(code, message));
    _fake->steps = {{"POST", kRightToken, kTokens, {}}};
    const Outcome outcome = signIn();
    QCOMPARE(outcome.completed, ending == QStringLiteral("success"));
    QCOMPARE(outcome.code, code);
    QCOMPARE(outcome.message, message);
    QCOMPARE(outcome.other, other);
    // The address reaches the stand-ins only once the search for a browser got that far.
    if (ending == QStringLiteral("existence")) return;
    // A nonzero port shows the run reached the point where the address was handed out, and the
    // probe below needs it.
    QVERIFY(_fake->port != 0);
    // The listener is no longer accepting after the run ended.
    QVERIFY(refusesConnections(_fake->port));
  }

  void pageKeepsValuesInsideItsScript_data() {
    QTest::addColumn<QString>("value");
    // Each value is put into all six options and the state. It must neither end the script early
    // nor change the page's structure.
    QTest::addRow("quotes") << QStringLiteral("a\"b'c\\\"d");
    QTest::addRow("end of script") << QStringLiteral("</script><script>alert(1)</script>");
    QTest::addRow("end of script, upper case") << QStringLiteral("</SCRIPT ><!--");
    QTest::addRow("attribute break") << QStringLiteral("x\"><script src=\"//evil/e.js\"></script>");
    QTest::addRow("non-ASCII and line separators")
        << QStringLiteral(u"\u00fc\u05d0\u0627 \u2028\u2029\U0001F600 \n\r\t");
  }
  void pageKeepsValuesInsideItsScript() {
    QFETCH(QString, value);
    // The same value goes to every option and to the state passed first to _page.
    const orvessa::PageOptions options{value, value, value, value, value, value};
    const QString page = orvessa::_page(value, options);
    // The three script elements stay three, with nothing between them.
    QCOMPARE(page.count(QStringLiteral("<script"), Qt::CaseInsensitive), 3);
    QCOMPARE(page.count(QStringLiteral("</script"), Qt::CaseInsensitive), 3);
    QVERIFY(!page.contains(QStringLiteral("<!--")));
    // Every inserted literal reads back as the value itself.
    const QStringList names{QStringLiteral("apiKey: "),        QStringLiteral("authDomain: "),
                            QStringLiteral("projectId: "),     QStringLiteral("appId: "),
                            QStringLiteral("storageBucket: "), QStringLiteral("var state = ")};
    for (const QString& name : names) {
      // Matches a double-quoted literal in which any character may be escaped by a backslash. The
      // match therefore ends only at the literal's real closing quote.
      const QRegularExpressionMatch match =
          QRegularExpression(QRegularExpression::escape(name) + QStringLiteral("(\"(?:[^\"\\\\]|\\\\.)*\")"))
              .match(page);
      QVERIFY2(match.hasMatch(), qPrintable(name));
      const QString literal = match.captured(1);
      // Only printable ASCII may appear in a literal, so non-ASCII characters, U+2028, U+2029 and
      // control characters must be written as escapes.
      for (const QChar c : literal) QVERIFY2(c.unicode() >= 0x20 && c.unicode() < 0x7f, qPrintable(name));
      QJsonParseError error;
      // Wrapping the literal in brackets makes it a one-element JSON array, so it must be a valid
      // JSON string that decodes back to the value.
      const QJsonDocument read = QJsonDocument::fromJson((u'[' + literal + u']').toUtf8(), &error);
      QCOMPARE(error.error, QJsonParseError::NoError);
      QCOMPARE(read.array().at(0).toString(), value);
    }
  }

  // Each piece must occur after the end of the previous one. This checks order as well as
  // presence.
  void pageLayout() {
    // 64 digits, the length the page expects of a state.
    const QString state(64, u'a');
    const QString page = orvessa::_page(state);
    // The base address comes from settings, so the expected script sources follow any change to
    // it.
    const QString cdn = QString::fromUtf8(orvessa::settings::kScriptCdnBaseUrl);
    QVERIFY(page.startsWith(QStringLiteral("<!DOCTYPE html>")));
    const QStringList inOrder{
        QStringLiteral("<meta charset=\"utf-8\">"),
        QStringLiteral("<title>Orvessa</title>"),
        QStringLiteral("background:#0f3d2e"),
        QStringLiteral("<p>Orvessa</p>"),
        QStringLiteral("<button id=\"g\" type=\"button\">Continue with Google</button>"),
        QStringLiteral("<script src=\"%1/firebasejs/10.14.1/firebase-app-compat.js\"></script>").arg(cdn),
        QStringLiteral("<script src=\"%1/firebasejs/10.14.1/firebase-auth-compat.js\"></script>").arg(cdn),
        QStringLiteral("apiKey: \"%1\"").arg(QString::fromUtf8(orvessa::settings::kCloudApiKey)),
        QStringLiteral("authDomain: \"%1\"").arg(QString::fromUtf8(orvessa::settings::kCloudAuthDomain)),
        QStringLiteral("projectId: \"%1\"").arg(QString::fromUtf8(orvessa::settings::kCloudProjectId)),
        QStringLiteral("appId: \"%1\"").arg(QString::fromUtf8(orvessa::settings::kCloudAppId)),
        QStringLiteral("storageBucket: \"%1\"").arg(QString::fromUtf8(orvessa::settings::kCloudStorageBucket)),
        QStringLiteral("var state = \"%1\";").arg(state),
        QStringLiteral("\"?state=\""),
        QStringLiteral("\"You can close this window.\""),
        QStringLiteral("\"select_account\""),
    };
    qsizetype at = 0;
    for (const QString& piece : inOrder) {
      const qsizetype found = page.indexOf(piece, at);
      QVERIFY2(found >= 0, qPrintable(piece));
      at = found + piece.size();
    }
    // The page's config must not carry a messagingSenderId.
    QVERIFY(!page.contains(QStringLiteral("messagingSenderId")));
  }

  // The page's own script, run by Node with stand-ins for the provider's scripts: what it sends
  // back for each way the popup can end.
  void pageScriptReportsThePopup_data() {
    QTest::addColumn<QByteArray>("scenario");
    // An empty path means the script sends no request.
    QTest::addColumn<QString>("path");  // empty: the script sends nothing
    QTest::addColumn<QString>("body");
    // When true, the page must finally read "You can close this window."
    QTest::addColumn<bool>("closeText");
    const QString token = QStringLiteral("/token");
    const QString cancel = QStringLiteral("/cancel");
    // The body strings use single quotes for readability and are compared after they are turned
    // into double quotes.
    QTest::addRow("signed in") << QByteArray(R"({"result":{"credential":{"idToken":"i","accessToken":"a"}}})") << token
                               << QStringLiteral("{'idToken':'i','accessToken':'a'}") << true;
    QTest::addRow("credential derived from the result")
        << QByteArray(R"({"result":{},"derived":{"idToken":"i2","accessToken":"a2"}})") << token
        << QStringLiteral("{'idToken':'i2','accessToken':'a2'}") << true;
    QTest::addRow("only an access token") << QByteArray(R"({"result":{"credential":{"accessToken":"a"}}})") << token
                                          << QStringLiteral("{'idToken':'','accessToken':'a'}") << true;
    QTest::addRow("no credential") << QByteArray(R"({"result":{}})") << token
                                   << QStringLiteral("{'idToken':'','accessToken':''}") << true;
    QTest::addRow("popup closed") << QByteArray(R"({"popupError":{"code":"auth/popup-closed-by-user"}})") << cancel
                                  << QStringLiteral("{}") << false;
    QTest::addRow("popup request cancelled") << QByteArray(R"({"popupError":{"code":"auth/cancelled-popup-request"}})")
                                             << cancel << QStringLiteral("{}") << false;
    // A blocked popup, or a failure without a code, sends nothing: neither a token nor a cancel.
    QTest::addRow("popup blocked") << QByteArray(R"({"popupError":{"code":"auth/popup-blocked"}})") << QString()
                                   << QString() << false;
    QTest::addRow("failure without a code") << QByteArray(R"({"popupError":{}})") << QString() << QString() << false;
    // The token request is made, but because it fails the page shows no closing text.
    QTest::addRow("token post fails") << QByteArray(R"({"result":{"credential":{"idToken":"i"}},"fetchFails":true})")
                                      << token << QStringLiteral("{'idToken':'i','accessToken':''}") << false;
  }
  void pageScriptReportsThePopup() {
    QFETCH(QByteArray, scenario);
    QFETCH(QString, path);
    QFETCH(QString, body);
    QFETCH(bool, closeText);
    // The test is skipped, not failed, when no node executable is on PATH.
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) QSKIP("Node is not installed");
    const QString state(64, u'c');
    QTemporaryDir dir;
    QFile page(dir.filePath(QStringLiteral("page.html")));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write(orvessa::_page(state).toUtf8());
    page.close();
    QProcess process;
    // The harness is found through ORVESSA_SOURCE_DIR, so that variable must point at the source
    // tree.
    process.start(
        node, {qEnvironmentVariable("ORVESSA_SOURCE_DIR") + QStringLiteral("/tests/app/google_auth_desktop/page_script_harness.js"),
               page.fileName(), QString::fromUtf8(scenario)});
    QVERIFY(process.waitForFinished(60000));
    // On a nonzero exit the harness's stderr becomes the failure message.
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    const QByteArray out = process.readAllStandardOutput();
    const QJsonObject log = QJsonDocument::fromJson(out).object();

    // The page passes exactly five options to the provider script.
    QCOMPARE(log.value(QStringLiteral("options")).toObject().keys().size(), 5);
    QCOMPARE(log.value(QStringLiteral("options")).toObject().value(QStringLiteral("apiKey")).toString(),
             QString::fromUtf8(orvessa::settings::kCloudApiKey));
    QCOMPARE(log.value(QStringLiteral("scopes")).toArray(),
             (QJsonArray{QStringLiteral("email"), QStringLiteral("profile")}));
    QCOMPARE(log.value(QStringLiteral("parameters")).toObject(),
             (QJsonObject{{QStringLiteral("prompt"), QStringLiteral("select_account")}}));
    QCOMPARE(log.value(QStringLiteral("popups")).toInt(), 1);
    QCOMPARE(log.value(QStringLiteral("button")).toString(), QStringLiteral("g"));
    QCOMPARE(log.value(QStringLiteral("event")).toString(), QStringLiteral("click"));

    const QJsonArray sent = log.value(QStringLiteral("sent")).toArray();
    QCOMPARE(sent.size(), path.isEmpty() ? 0 : 1);
    if (!path.isEmpty()) {
      const QJsonObject request = sent[0].toObject();
      // The request goes to the path plus "?state=" plus the page's own 64-digit state.
      QCOMPARE(request.value(QStringLiteral("url")).toString(), path + QStringLiteral("?state=") + state);
      QCOMPARE(request.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
      QCOMPARE(request.value(QStringLiteral("contentType")).toString(), QStringLiteral("application/json"));
      QCOMPARE(request.value(QStringLiteral("body")).toString(), QString(body).replace(u'\'', u'"'));
    }
    QCOMPARE(log.value(QStringLiteral("bodyText")).toString(),
             closeText ? QStringLiteral("You can close this window.") : QString());
  }

 private:
  // Polls every 10 ms until every step has an answer or the browser failed, then signs in. The
  // later requests therefore reach the listener while the run is still in progress.
  static QCoro::Task<> heldCredentialSignIn(Fake* fake, std::optional<QString> idToken,
                                            std::optional<QString> accessToken) {
    while (fake->answers.size() < fake->steps.size() && fake->browserError.isEmpty()) co_await QCoro::sleepFor(10ms);
    co_await credentialSignIn(fake, std::move(idToken), std::move(accessToken));
  }

  // Owned by the test object, replaced in init and never reset in cleanup, so cleanup can still
  // read it.
  std::unique_ptr<Fake> _fake;
};

// Creates a QCoreApplication without a GUI. Its event loop drives the sockets, timers and
// coroutines.
QTEST_GUILESS_MAIN(GoogleAuthTest)
#include "tst_google_auth.moc"
