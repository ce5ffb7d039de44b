#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "linux/tavrel_window.h"
#include "support/await.h"
#include "support/posted.h"
#include "tavrel/channel/link_opener_protocol.h"
#include "tavrel/engine/app_context.h"
#include "tavrel/services/channel/method_channel.h"

using orvessa::runner::TavrelWindow;

class TestRunner : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void hiddenUntilFirstFrameThenShownOnce();
  void extensionsAreRegisteredBeforeTheApplicationRuns();
  void noApplicationLibraryFailsAndStaysHidden();
  void exitsWithOneWithoutData();
  void exitsWithZeroAfterTheWindowCloses();
};

namespace {
// A project whose folder holds the test application library as "app.so".
struct TestProject {
  TestProject() {
    QDir().mkpath(dir.filePath(QStringLiteral("data")));
    QFile::copy(QStringLiteral(TEST_APP_DIR "/test_app.so"), dir.filePath(QStringLiteral("data/app.so")));
  }
  tavrel::EngineProject project() const {
    return tavrel::EngineProject(dir.filePath(QStringLiteral("data")).toStdString());
  }
  QTemporaryDir dir;
};
}  // namespace

void TestRunner::hiddenUntilFirstFrameThenShownOnce() {
  TestProject files;
  TavrelWindow window(files.project());
  QSignalSpy shown(&window, &TavrelWindow::shownAfterFirstFrame);
  QVERIFY(window.Create(QStringLiteral("Orvessa"), QSize(1280, 720)));
  QVERIFY(!window.isVisible());
  QCOMPARE(window.windowTitle(), QStringLiteral("Orvessa"));
  QTRY_COMPARE(shown.count(), 1);
  QVERIFY(window.isVisible());
  QCOMPARE(window.size(), QSize(1280, 720));
  // Frames after the first, the one of the window being shown and one more drawn now, show it
  // no second time: whatever they set off is posted before the call that deliverPosted posts.
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.repaint();
  QVERIFY(tavrel::testing::deliverPosted());
  QCOMPARE(shown.count(), 1);
}

void TestRunner::extensionsAreRegisteredBeforeTheApplicationRuns() {
  TestProject files;
  TavrelWindow window(files.project());
  QVERIFY(window.Create(QStringLiteral("Orvessa"), QSize(640, 480)));
  // The link opener answers on its channel: a malformed address opens nothing.
  QCborMap arguments;
  arguments.insert(QStringLiteral("url"), QStringLiteral("not an address"));
  const QCborValue opened = tavrel::testing::await(tavrel::MethodChannel(tavrel::link_opener_protocol::kChannel)
                                                       .invoke(tavrel::link_opener_protocol::kOpen, arguments));
  QCOMPARE(opened.toBool(true), false);
}

void TestRunner::noApplicationLibraryFailsAndStaysHidden() {
  QTemporaryDir empty;
  TavrelWindow window(tavrel::EngineProject(empty.filePath(QStringLiteral("data")).toStdString()));
  QVERIFY(!window.Create(QStringLiteral("Orvessa"), QSize(1280, 720)));
  // Nothing that the failed start posted shows the window afterwards.
  QVERIFY(tavrel::testing::deliverPosted());
  QVERIFY(!window.isVisible());
}

void TestRunner::exitsWithOneWithoutData() {
  // The runner finds data/ beside itself; a copy in an empty folder has none.
  QTemporaryDir dir;
  const QString copy = dir.filePath(QStringLiteral("orvessa"));
  QVERIFY(QFile::copy(QStringLiteral(ORVESSA_RUNNER), copy));
  QProcess process;
  process.start(copy, {});
  QVERIFY(process.waitForFinished(30000));
  QCOMPARE(process.exitStatus(), QProcess::NormalExit);
  QCOMPARE(process.exitCode(), 1);
}

void TestRunner::exitsWithZeroAfterTheWindowCloses() {
  // Runs the real runner with the test application, which closes its window at once.
  TestProject files;
  const QString copy = files.dir.filePath(QStringLiteral("orvessa"));
  QVERIFY(QFile::copy(QStringLiteral(ORVESSA_RUNNER), copy));
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("TEST_APP_CLOSE_WINDOW"), QStringLiteral("1"));
  process.setProcessEnvironment(environment);
  process.start(copy, {QStringLiteral("first"), QStringLiteral("second")});
  QVERIFY(process.waitForFinished(30000));
  QCOMPARE(process.exitStatus(), QProcess::NormalExit);
  QCOMPARE(process.exitCode(), 0);
  QCOMPARE(process.readAllStandardOutput().trimmed(), QByteArray("arguments: first|second"));
}

QTEST_MAIN(TestRunner)
#include "tst_runner.moc"
