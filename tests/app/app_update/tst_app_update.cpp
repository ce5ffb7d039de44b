// The update check against a real web host on loopback, and the installer link.

#include <qcorotask.h>

#include <QDateTime>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

#include "app/app_update.h"
#include "support/manifest_server.h"
#include "support/manual_clock.h"
#include "tavrel/channel/platform_exception.h"

using orvessa::AppUpdate;
using namespace std::chrono_literals;

namespace {

// Links handed to the link opener; a coroutine seam cannot capture, so it records here.
QList<QUrl> g_opened;
// Makes recordingOpener throw after it has recorded the link. init clears this flag and the record
// before each test.
bool g_openerFails = false;

// The link is appended before the throw, so a failing open is still counted.
QCoro::Task<bool> recordingOpener(QUrl url) {
  g_opened.append(url);
  if (g_openerFails) {
    throw tavrel::PlatformException(QStringLiteral("channel-error"), QStringLiteral("no engine"));
  }
  co_return true;
}

// Wraps raw JSON as the version value. Every row carries the extra name and notes keys, and the
// tests expect a version to be read past them.
QByteArray versionBody(const QByteArray& versionJson) {
  return "{\"name\":\"Orvessa\",\"version\":" + versionJson + ",\"notes\":[1,2]}";
}

}  // namespace

class AppUpdateTest : public QObject {
  Q_OBJECT

  ManifestServer _server;

  // Serves one manifest and runs one check to its end.
  void checkWith(int status, const QByteArray& body) {
    // serve sets the answer for the coming request, and waitFor runs the event loop until the
    // check ends.
    _server.serve(status, body);
    QCoro::waitFor(AppUpdate::check());
  }

  // A known state to start from: the given version read, `available` as it implies.
  void startFrom(const QByteArray& version) {
    // The compare stops a test from building on a start state that failed to load.
    checkWith(200, versionBody('"' + version + '"'));
    QCOMPARE(AppUpdate::_latestVersion(), QString::fromLatin1(version));
  }

 private Q_SLOTS:
  void initTestCase() {
    // AppUpdate's settings and state are static and carry across tests. These three calls hold for
    // the whole run, and any test that changes them puts them back.
    AppUpdate::setBaseUrl(_server.baseUrl());
    // Generous for a loaded machine; the time-limit test sets its own.
    AppUpdate::setManifestLimit(20s);
    AppUpdate::setLinkOpener(&recordingOpener);
  }

  void init() {
    g_opened.clear();
    g_openerFails = false;
  }

  // Runs first, while no manifest has been read in this process.
  void applyBeforeAnyManifestUsesTheTime() {
    // This test relies on being the first slot: slots run in declaration order, so no check has
    // read a manifest yet.
    QVERIFY(AppUpdate::_latestVersion().isEmpty());
    QVERIFY(!AppUpdate::available().value());
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // With no version known, the link's v parameter is the current time in milliseconds, which
    // must fall between before and after.
    QCoro::waitFor(AppUpdate::apply());
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    QCOMPARE(g_opened.size(), 1);
    const QString link = g_opened.first().toString(QUrl::FullyEncoded);
    const QString prefix = _server.baseUrl() + QStringLiteral("Orvessa.exe?v=");
    QVERIFY2(link.startsWith(prefix), qPrintable(link));
    bool digits = false;
    const qint64 stamp = link.mid(prefix.size()).toLongLong(&digits);
    QVERIFY2(digits, qPrintable(link));
    QVERIFY(stamp >= before && stamp <= after);
  }

  void manifestAddressCarriesTheTime() {
    const qsizetype seen = _server.targets().size();
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    startFrom("1.0.24");
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QCOMPARE(_server.targets().size(), seen + 1);
    const QByteArray target = _server.targets().last();
    QVERIFY2(target.startsWith("/version.json?t="), target.constData());
    bool digits = false;
    // 16 is the length of "/version.json?t=", so the remaining text is the stamp.
    const qint64 stamp = target.mid(16).toLongLong(&digits);
    QVERIFY2(digits, target.constData());
    QVERIFY(stamp >= before && stamp <= after);
  }

  void manifestVersions_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // Empty when the manifest must change nothing.
    QTest::addColumn<QString>("latest");
    QTest::addColumn<bool>("available");
    // Adds a row answered with 200 whose version value is the given raw JSON.
    auto row = [](const char* name, const QByteArray& version, const char* latest, bool newer) {
      QTest::addRow("%s", name) << 200 << versionBody(version) << QString::fromUtf8(latest) << newer;
    };
    row("1.0.25", "\"1.0.25\"", "1.0.25", true);
    row("1.0.24", "\"1.0.24\"", "1.0.24", false);
    // JSON escapes place a tab, a no-break space and U+FEFF around the version, and all of them
    // are trimmed.
    row("1.0.30 with blanks", "\" \\t1.0.30\\u00a0\\ufeff \"", "1.0.30", true);
    row("1.1", "\"1.1\"", "1.1", true);
    row("2", "\"2\"", "2", true);
    row("1.0", "\"1.0\"", "1.0", false);
    row("1.0.24.9, fourth number ignored", "\"1.0.24.9\"", "1.0.24.9", false);
    // "25+26" reads as 0, so the version compares as 1.0.0.
    row("1.0.25+26, suffix reads as 0", "\"1.0.25+26\"", "1.0.25+26", false);
    row("1.0.x", "\"1.0.x\"", "1.0.x", false);
    row("0.9.99", "\"0.9.99\"", "0.9.99", false);
    row("1.0.025, leading zero", "\"1.0.025\"", "1.0.025", true);
    // The empty middle part counts as 0, making 1.0.25, which is newer.
    row("1..25, empty part reads as 0", "\"1..25\"", "1..25", true);
    row("JSON number 2", "2", "2", true);
    // Empty, blank and null versions leave both the stored version and available as they were.
    row("empty text", "\"\"", "", false);
    row("blank text", "\"  \"", "", false);
    row("null", "null", "", false);
    QTest::addRow("no version key") << 200 << QByteArray("{\"notes\":\"x\"}") << QString() << false;
    QTest::addRow("status 304") << 304 << versionBody("\"1.0.25\"") << QString() << false;
    QTest::addRow("status 404") << 404 << versionBody("\"1.0.25\"") << QString() << false;
    QTest::addRow("status 500") << 500 << versionBody("\"1.0.25\"") << QString() << false;
    QTest::addRow("not JSON") << 200 << QByteArray("version: 1.0.25") << QString() << false;
    QTest::addRow("cut-off JSON") << 200 << QByteArray("{\"version\":\"1.0.25\"") << QString() << false;
    QTest::addRow("JSON array") << 200 << QByteArray("[{\"version\":\"1.0.25\"}]") << QString() << false;
    QTest::addRow("JSON text") << 200 << QByteArray("\"1.0.25\"") << QString() << false;
    QTest::addRow("empty body") << 200 << QByteArray() << QString() << false;
    // A valid manifest padded past 64 KiB: a host that sends that much is not read.
    QTest::addRow("over 64 KiB") << 200
                                 << QByteArray("{\"version\":\"1.0.25\",\"pad\":\"") + QByteArray(64 * 1024, 'x') +
                                        "\"}"
                                 << QString() << false;
  }
  // Each row runs from both start states. For rows that must change nothing, available stays at
  // what it was. A read of 1.0.24 from the 1.0.25 state turns available false again.
  void manifestVersions() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, latest);
    QFETCH(bool, available);
    // From either state, so that "unchanged" and "turns false again" both show.
    for (const QByteArray& start : {QByteArray("1.0.24"), QByteArray("1.0.25")}) {
      startFrom(start);
      const bool before = AppUpdate::available().value();
      checkWith(status, body);
      if (latest.isEmpty()) {
        QCOMPARE(AppUpdate::_latestVersion(), QString::fromLatin1(start));
        QCOMPARE(AppUpdate::available().value(), before);
      } else {
        QCOMPARE(AppUpdate::_latestVersion(), latest);
        QCOMPARE(AppUpdate::available().value(), available);
      }
    }
  }

  // Parts compare as whole decimal numbers of any length, so there is no overflow and leading
  // zeros do not count. A negative or unreadable part makes a version not newer here.
  void isNewer_data() {
    QTest::addColumn<QString>("remote");
    QTest::addColumn<bool>("newer");
    QTest::addRow("1.0.25") << QStringLiteral("1.0.25") << true;
    QTest::addRow("1.0.23") << QStringLiteral("1.0.23") << false;
    QTest::addRow("0.99.99") << QStringLiteral("0.99.99") << false;
    QTest::addRow("1.1.0") << QStringLiteral("1.1.0") << true;
    QTest::addRow("negative third part") << QStringLiteral("1.0.-1") << false;
    QTest::addRow("blank inside a part") << QStringLiteral("1.0. 25") << false;
    // Parts are whole decimal numbers of any length.
    QTest::addRow("third part beyond 64 bits") << QStringLiteral("1.0.99999999999999999999") << true;
    QTest::addRow("first part beyond 64 bits") << QStringLiteral("99999999999999999999.0.0") << true;
    QTest::addRow("negative beyond 64 bits") << QStringLiteral("1.0.-99999999999999999999") << false;
    QTest::addRow("24 with many leading zeros") << QStringLiteral("1.0.0000000000000000000000024") << false;
    QTest::addRow("25 with many leading zeros") << QStringLiteral("1.0.0000000000000000000000025") << true;
    QTest::addRow("minus zero") << QStringLiteral("1.0.-0") << false;
    // "x" reads as 0, and 2.0 is above 1.0.
    QTest::addRow("2.x") << QStringLiteral("2.x") << true;
    QTest::addRow("empty") << QString() << false;
  }
  void isNewer() {
    QFETCH(QString, remote);
    QFETCH(bool, newer);
    QCOMPARE(AppUpdate::_isNewer(remote), newer);
  }

  // A listener is called only when available flips. 24 to 25 goes false to true (1 notice); 25 to
  // 26 stays true (none); 26 to 24 goes true to false (2); a 404 changes nothing.
  void listenersHearOnlyChanges() {
    startFrom("1.0.24");
    QObject context;
    int notices = 0;
    AppUpdate::available().subscribe(&context, [&notices] { ++notices; });

    startFrom("1.0.25");
    QCOMPARE(notices, 1);
    QVERIFY(AppUpdate::available().value());
    startFrom("1.0.26");
    QCOMPARE(notices, 1);
    startFrom("1.0.24");
    QCOMPARE(notices, 2);
    QVERIFY(!AppUpdate::available().value());
    checkWith(404, {});
    QCOMPARE(notices, 2);
  }

  void noHostChangesNothing() {
    startFrom("1.0.25");
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    // The port belonged to a listener that is closed again, so the connection is refused. The base
    // address is put back right after the check.
    const QString deadBase = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
    closed.close();
    AppUpdate::setBaseUrl(deadBase);
    QCoro::waitFor(AppUpdate::check());
    AppUpdate::setBaseUrl(_server.baseUrl());
    QCOMPARE(AppUpdate::_latestVersion(), QStringLiteral("1.0.25"));
    QVERIFY(AppUpdate::available().value());
  }

  // The answer is held past a 300 ms limit, so the check ends first. QTRY_COMPARE waits until the
  // check has closed its connection. Only then is the answer released, and it must not change the
  // state.
  void lateAnswerIsIgnored() {
    startFrom("1.0.24");
    AppUpdate::setManifestLimit(300ms);
    _server.serveHeld(200, versionBody("\"1.0.25\""));
    QCoro::waitFor(AppUpdate::check());
    AppUpdate::setManifestLimit(20s);
    // The check gave up on its request: nobody is left to read the answer when it comes.
    QTRY_COMPARE(_server.openConnections(), 0);
    _server.release();
    QCOMPARE(AppUpdate::_latestVersion(), QStringLiteral("1.0.24"));
    QVERIFY(!AppUpdate::available().value());
  }

  // The manifest must be answered with 200 itself: a redirect to another manifest stops the
  // check like any other status.
  void redirectIsNotFollowed() {
    // Neither the manifest it was sent to nor the 1.0.99 behind it may be read.
    startFrom("1.0.24");
    ManifestServer elsewhere;
    elsewhere.serve(200, versionBody("\"1.0.99\""));
    _server.serveRedirect((elsewhere.baseUrl() + QStringLiteral("version.json")).toUtf8());
    QCoro::waitFor(AppUpdate::check());
    QCOMPARE(elsewhere.targets().size(), 0);
    QCOMPARE(AppUpdate::_latestVersion(), QStringLiteral("1.0.24"));
    QVERIFY(!AppUpdate::available().value());
  }

  // The product's limit is 8 s to the millisecond: an answer 1 ms before it counts, one at it
  // does not. The clock is moved by hand.
  void manifestLimitEdges_data() {
    QTest::addColumn<int>("answeredAtMs");
    QTest::addColumn<bool>("counts");
    QTest::addRow("at 7.999 s") << 7999 << true;
    QTest::addRow("at 8 s") << 8000 << false;
  }
  // The test expects the check to start a single 8000 ms wait on the manual clock. It then moves
  // the clock to the row's instant before the held answer is released.
  void manifestLimitEdges() {
    QFETCH(int, answeredAtMs);
    QFETCH(bool, counts);
    startFrom("1.0.24");
    orvessa::test::ManualClock clock;
    AppUpdate::useProductManifestLimit();
    const qsizetype seen = _server.targets().size();
    _server.serveHeld(200, versionBody("\"1.0.25\""));
    QCoro::Task<> check = AppUpdate::check();
    QTRY_COMPARE(_server.targets().size(), seen + 1);
    QCOMPARE(clock.started(), QList<std::chrono::milliseconds>{8000ms});
    clock.advance(std::chrono::milliseconds(answeredAtMs));
    _server.release();
    QCoro::waitFor(check);
    // Puts back the generous limit that useProductManifestLimit replaced, for the tests that
    // follow.
    AppUpdate::setManifestLimit(20s);
    QCOMPARE(AppUpdate::_latestVersion(), counts ? QStringLiteral("1.0.25") : QStringLiteral("1.0.24"));
    QCOMPARE(AppUpdate::available().value(), counts);
  }

  // The slow check starts first but finishes last, and its 1.0.25 overwrites the faster 1.0.26.
  // The check that ends last decides, not the one that started last.
  void concurrentChecksLastToFinishDecides() {
    startFrom("1.0.24");
    const qsizetype seen = _server.targets().size();
    _server.serveHeld(200, versionBody("\"1.0.25\""));
    QCoro::Task<> slow = AppUpdate::check();
    // The host fixes each answer when the request arrives.
    QTRY_COMPARE(_server.targets().size(), seen + 1);
    checkWith(200, versionBody("\"1.0.26\""));
    QCOMPARE(AppUpdate::_latestVersion(), QStringLiteral("1.0.26"));
    _server.release();
    QCoro::waitFor(slow);
    QCOMPARE(AppUpdate::_latestVersion(), QStringLiteral("1.0.25"));
    QVERIFY(AppUpdate::available().value());
  }

  void applyUsesTheLastVersion_data() {
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QString>("query");
    QTest::addRow("plain") << QByteArray("1.0.25") << QStringLiteral("v=1.0.25");
    QTest::addRow("build suffix") << QByteArray("1.0.25+26") << QStringLiteral("v=1.0.25+26");
    // Text that would end the value or start a fragment stays inside the value.
    QTest::addRow("ampersand and hash") << QByteArray("1.0.25&x=1#top") << QStringLiteral("v=1.0.25%26x=1%23top");
  }
  void applyUsesTheLastVersion() {
    QFETCH(QByteArray, version);
    QFETCH(QString, query);
    startFrom(version);
    QCoro::waitFor(AppUpdate::apply());
    QCOMPARE(g_opened.size(), 1);
    QCOMPARE(g_opened.first().toString(QUrl::FullyEncoded), _server.baseUrl() + QStringLiteral("Orvessa.exe?") + query);
  }

  // The opener throws, yet apply must end without the exception leaving waitFor, after trying the
  // link once.
  void applySwallowsOpenerFailure() {
    g_openerFails = true;
    QCoro::waitFor(AppUpdate::apply());
    QCOMPARE(g_opened.size(), 1);
  }
};

QTEST_GUILESS_MAIN(AppUpdateTest)
#include "tst_app_update.moc"
