// The sign-in page in a real browser. The run starts headless Chromium in place of Chrome; the
// browser loads the page from the run's listener and the identity provider's scripts from a local
// stand-in (provider_stand_in/); the test clicks the page's button through the DevTools protocol
// as a user would, and the stand-in's popup then posts a credential or is closed.

#include <QDir>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "app/google_auth_desktop.h"
#include "tavrel/channel/platform_exception.h"

using namespace std::chrono_literals;
using orvessa::GoogleDesktopSeams;

namespace {

constexpr int kWaitMs = 30000;

// The flags Chromium needs to run headless as root on a machine without a display or network.
const QStringList kChromiumFlags = {
    QStringLiteral("--headless"),
    QStringLiteral("--no-sandbox"),
    QStringLiteral("--disable-gpu"),
    QStringLiteral("--disable-quic"),
    QStringLiteral("--no-first-run"),
    QStringLiteral("--disable-background-networking"),
    QStringLiteral("--disable-component-update"),
    QStringLiteral("--disable-sync"),
    QStringLiteral("--window-size=800,600"),
    QStringLiteral("--remote-debugging-port=0"),
};

// One DevTools connection to the browser: calls that wait for their answers.
class DevTools : public QObject {
 public:
  DevTools() {
    connect(&_socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
      const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
      if (message.contains(QStringLiteral("id"))) _answers.insert(message.value(QStringLiteral("id")).toInt(), message);
    });
  }

  bool open(const QUrl& url) {
    _socket.open(url);
    return QTest::qWaitFor([this] { return _socket.state() == QAbstractSocket::ConnectedState; }, kWaitMs);
  }

  // The call's result; an error answer or no answer fails the test through the returned error.
  QJsonObject call(const QString& method, const QJsonObject& params = {}, const QString& session = {}) {
    const int id = _next++;
    QJsonObject message{
        {QStringLiteral("id"), id}, {QStringLiteral("method"), method}, {QStringLiteral("params"), params}};
    if (!session.isEmpty()) message.insert(QStringLiteral("sessionId"), session);
    _socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    if (!QTest::qWaitFor([this, id] { return _answers.contains(id); }, kWaitMs)) {
      return {{QStringLiteral("error"), QStringLiteral("no answer to %1").arg(method)}};
    }
    const QJsonObject answer = _answers.take(id);
    if (answer.contains(QStringLiteral("error")))
      return {{QStringLiteral("error"), answer.value(QStringLiteral("error"))}};
    return answer.value(QStringLiteral("result")).toObject();
  }

  // The value of a script expression in a page (promises awaited).
  QJsonValue evaluate(const QString& session, const QString& expression) {
    const QJsonObject result = call(QStringLiteral("Runtime.evaluate"),
                                    {{QStringLiteral("expression"), expression},
                                     {QStringLiteral("returnByValue"), true},
                                     {QStringLiteral("awaitPromise"), true}},
                                    session);
    return result.value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
  }

  // The first page target whose address starts with `prefix`, or an empty id.
  QString pageTarget(const QString& prefix) {
    const QJsonArray targets = call(QStringLiteral("Target.getTargets")).value(QStringLiteral("targetInfos")).toArray();
    for (const QJsonValue& target : targets) {
      if (target[QStringLiteral("type")].toString() == QStringLiteral("page") &&
          target[QStringLiteral("url")].toString().startsWith(prefix)) {
        _urls.insert(target[QStringLiteral("targetId")].toString(), target[QStringLiteral("url")].toString());
        return target[QStringLiteral("targetId")].toString();
      }
    }
    return {};
  }

  QString url(const QString& target) const { return _urls.value(target); }

  QString attach(const QString& target) {
    return call(QStringLiteral("Target.attachToTarget"),
                {{QStringLiteral("targetId"), target}, {QStringLiteral("flatten"), true}})
        .value(QStringLiteral("sessionId"))
        .toString();
  }

  // A left click at the centre of the element with `id`, as the mouse makes it (a user gesture).
  bool click(const QString& session, const QString& id) {
    const QJsonObject box =
        QJsonDocument::fromJson(
            evaluate(session,
                     QStringLiteral("JSON.stringify(document.getElementById('%1').getBoundingClientRect())").arg(id))
                .toString()
                .toUtf8())
            .object();
    if (box.isEmpty()) return false;
    const double x = box[QStringLiteral("x")].toDouble() + box[QStringLiteral("width")].toDouble() / 2;
    const double y = box[QStringLiteral("y")].toDouble() + box[QStringLiteral("height")].toDouble() / 2;
    for (const char* type : {"mouseMoved", "mousePressed", "mouseReleased"}) {
      const QJsonObject result = call(QStringLiteral("Input.dispatchMouseEvent"),
                                      {{QStringLiteral("type"), QString::fromLatin1(type)},
                                       {QStringLiteral("x"), x},
                                       {QStringLiteral("y"), y},
                                       {QStringLiteral("button"), QStringLiteral("left")},
                                       {QStringLiteral("clickCount"), 1}},
                                      session);
      if (result.contains(QStringLiteral("error"))) return false;
    }
    return true;
  }

 private:
  QWebSocket _socket;
  int _next = 1;
  QHash<int, QJsonObject> _answers;
  QHash<QString, QString> _urls;
};

// The identity provider's two scripts and its popup, served the way its content network serves
// them, below the address the page is given as the scripts' base.
class ProviderStandIn {
 public:
  bool start() {
    const QString folder = QStringLiteral(ORVESSA_PROVIDER_STAND_IN_DIR);
    const auto serve = [this, folder](const char* path, const char* file, const char* type) {
      _server.route(QString::fromLatin1(path), [folder, file, type] {
        QFile source(folder + u'/' + QLatin1String(file));
        if (!source.open(QIODevice::ReadOnly)) return QHttpServerResponse(QHttpServerResponder::StatusCode::NotFound);
        return QHttpServerResponse(QByteArray(type), source.readAll());
      });
    };
    serve("/firebasejs/10.14.1/firebase-app-compat.js", "app.js", "text/javascript");
    serve("/firebasejs/10.14.1/firebase-auth-compat.js", "auth.js", "text/javascript");
    serve("/popup.html", "popup.html", "text/html; charset=utf-8");
    _port = _server.listen(QHostAddress::LocalHost, 0);
    return _port != 0;
  }
  QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(_port); }

 private:
  QHttpServer _server;
  quint16 _port = 0;
};

struct Outcome {
  bool finished = false;
  bool completed = false;
  QString code;
  QString message;
  QString other;
};

// What one run's stand-ins saw. It lives as long as the test, since a run that a failed check
// left behind still ends later (at its time limit) and reports here.
struct RunState {
  QTemporaryDir profile;  // a new, empty browser profile for every run
  QStringList startedArguments;
  std::optional<QString> idToken;
  std::optional<QString> accessToken;
  Outcome outcome;
};

QCoro::Task<> runSignIn(Outcome* outcome) {
  try {
    co_await orvessa::signInWithGoogleDesktop();
    outcome->completed = true;
  } catch (const tavrel::PlatformException& e) {
    outcome->code = e.code();
    outcome->message = e.message();
  } catch (const std::exception& e) {
    outcome->other = QString::fromUtf8(e.what());
  }
  outcome->finished = true;
}

}  // namespace

class GoogleAuthBrowserTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    _chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (_chromium.isEmpty()) QSKIP("chromium is not installed");
    QVERIFY(_provider.start());
  }

  void cleanup() {
    if (_browser.state() != QProcess::NotRunning) {
      _browser.kill();
      _browser.waitForFinished(kWaitMs);
    }
    GoogleDesktopSeams::current() = GoogleDesktopSeams();
  }

  void signInThroughThePage_data() {
    QTest::addColumn<bool>("complete");
    QTest::addRow("the popup posts the credential") << true;
    QTest::addRow("the popup is closed") << false;
  }

  void signInThroughThePage() {
    QFETCH(bool, complete);
    RunState* state = _runs.emplace_back(std::make_unique<RunState>()).get();
    QVERIFY(state->profile.isValid());
    QStringList& startedArguments = state->startedArguments;

    GoogleDesktopSeams& seams = GoogleDesktopSeams::current();
    seams = GoogleDesktopSeams();
    seams.chrome = orvessa::ChromeCandidates{{_chromium}, QString(), QString()};
    seams.system.openLink = [](QUrl) -> QCoro::Task<bool> { co_return false; };  // never the machine's browser
    seams.system.startDetached = [this, state](const QString& program, const QStringList& arguments) {
      state->startedArguments = arguments;
      _browser.setProgram(program);
      _browser.setArguments(kChromiumFlags + QStringList{QStringLiteral("--user-data-dir=") + state->profile.path()} +
                            arguments);
      // Its complaints about the missing session bus and the like go to a file beside the picture.
      QDir().mkpath(QStringLiteral(ORVESSA_TEST_OUTPUT_DIR));
      _browser.setStandardOutputFile(QProcess::nullDevice());
      _browser.setStandardErrorFile(QStringLiteral(ORVESSA_TEST_OUTPUT_DIR "/chromium.log"), QIODevice::Append);
      _browser.start();
      if (!_browser.waitForStarted(kWaitMs)) throw tavrel::ProcessStartError("chromium did not start");
    };
    seams.page.scriptCdnBaseUrl = _provider.base();
    seams.signInWithCredential = [state](std::optional<QString> id, std::optional<QString> access) {
      state->idToken = std::move(id);
      state->accessToken = std::move(access);
      return []() -> QCoro::Task<> { co_return; }();
    };
    seams.timeLimit = 60s;

    const Outcome& outcome = state->outcome;
    auto run = runSignIn(&state->outcome);
    QTRY_VERIFY_WITH_TIMEOUT(!startedArguments.isEmpty(), kWaitMs);
    QCOMPARE(startedArguments.value(0), QStringLiteral("--new-window"));
    const QUrl page(startedArguments.value(1));
    QCOMPARE(page.host(), QStringLiteral("localhost"));

    // The browser names its DevTools port in the profile once it listens.
    const QString portFile = state->profile.filePath(QStringLiteral("DevToolsActivePort"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile(portFile).size() > 0, kWaitMs);
    QFile ports(portFile);
    QVERIFY(ports.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = ports.readAll().split('\n');
    DevTools devTools;
    QVERIFY(devTools.open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2")
                                   .arg(QString::fromLatin1(lines.value(0)), QString::fromLatin1(lines.value(1))))));

    // The page, served by the listener, with the stand-in's scripts loaded and run.
    QString pageTarget;
    QTRY_VERIFY_WITH_TIMEOUT(!(pageTarget = devTools.pageTarget(page.toString())).isEmpty(), kWaitMs);
    const QString pageSession = devTools.attach(pageTarget);
    QVERIFY(!pageSession.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(devTools
                                 .evaluate(pageSession, QStringLiteral("document.readyState === 'complete' && "
                                                                       "!!(window.firebase && firebase.options)"))
                                 .toBool(),
                             kWaitMs);
    QCOMPARE(devTools.evaluate(pageSession, QStringLiteral("document.title")).toString(), QStringLiteral("Orvessa"));
    QCOMPARE(devTools.evaluate(pageSession, QStringLiteral("firebase.options.projectId")).toString(),
             seams.page.projectId);
    // The run started the popup once when the page loaded; the browser blocked it, as a popup
    // that no user asked for.
    QVERIFY(devTools.pageTarget(_provider.base() + QStringLiteral("/popup.html")).isEmpty());

    // What the user sees, kept with the test's output.
    const QString output = QStringLiteral(ORVESSA_TEST_OUTPUT_DIR);
    QVERIFY(QDir().mkpath(output));
    const QString shot = output + QStringLiteral("/google-sign-in-page.png");
    const QJsonObject picture = devTools.call(QStringLiteral("Page.captureScreenshot"),
                                              {{QStringLiteral("format"), QStringLiteral("png")}}, pageSession);
    QFile file(shot);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(QByteArray::fromBase64(picture.value(QStringLiteral("data")).toString().toLatin1())) > 0);
    file.close();
    qInfo("the sign-in page: %s", qPrintable(shot));

    // The user's click opens the provider's popup, with the scopes and prompt the page asks for.
    QVERIFY(devTools.click(pageSession, QStringLiteral("g")));
    QString popup;
    QTRY_VERIFY_WITH_TIMEOUT(!(popup = devTools.pageTarget(_provider.base() + QStringLiteral("/popup.html"))).isEmpty(),
                             kWaitMs);
    const QUrlQuery asked(QUrl(devTools.url(popup)).query());
    QCOMPARE(asked.queryItemValue(QStringLiteral("scopes"), QUrl::FullyDecoded), QStringLiteral("email profile"));
    QCOMPARE(asked.queryItemValue(QStringLiteral("prompt")), QStringLiteral("select_account"));

    if (complete) {
      const QString popupSession = devTools.attach(popup);
      QTRY_VERIFY_WITH_TIMEOUT(
          devTools.evaluate(popupSession, QStringLiteral("document.readyState === 'complete'")).toBool(), kWaitMs);
      QVERIFY(devTools.click(popupSession, QStringLiteral("continue")));
    } else {
      QVERIFY(!devTools.call(QStringLiteral("Target.closeTarget"), {{QStringLiteral("targetId"), popup}})
                   .contains(QStringLiteral("error")));
    }

    QTRY_VERIFY_WITH_TIMEOUT(outcome.finished, kWaitMs);
    QCOMPARE(outcome.other, QString());
    if (complete) {
      QVERIFY(outcome.completed);
      QCOMPARE(state->idToken, std::optional<QString>(QStringLiteral("stand-in-id-token")));
      QCOMPARE(state->accessToken, std::optional<QString>(QStringLiteral("stand-in-access-token")));
      QTRY_COMPARE_WITH_TIMEOUT(devTools.evaluate(pageSession, QStringLiteral("document.body.textContent")).toString(),
                                QStringLiteral("You can close this window."), kWaitMs);
    } else {
      QVERIFY(!outcome.completed);
      QCOMPARE(outcome.code, QStringLiteral("canceled"));
      QCOMPARE(outcome.message, QStringLiteral("canceled"));
      QVERIFY(!state->idToken && !state->accessToken);
    }
  }

 private:
  QString _chromium;
  ProviderStandIn _provider;
  QProcess _browser;
  std::vector<std::unique_ptr<RunState>> _runs;
};

QTEST_MAIN(GoogleAuthBrowserTest)
#include "tst_google_auth_browser.moc"
