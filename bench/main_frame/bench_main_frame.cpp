// The main frame's start-up, idle memory and appearance switch for a signed-in customer, beside
// a minimal Qt Widgets window, in the same run:
//   - process start to the first frame, and to the first frame of the main frame (a later start
//     shows the 1200 ms splash first, by design; the figure without it is printed too);
//   - resident memory once the frame is idle;
//   - a switch to the dark appearance on the Settings page: the work until the next painted frame
//     and the time until the new main frame is painted.
//
//   scripts/with-keyring build/bench/main_frame/orvessa_bench_main_frame [runs]   (default 9)
//
// It starts its own localcloud and its own preferences folder; the customer is signed in once
// through the cloud clients, which keep the user in the credential store for the app's starts.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/profile_store.h"
#include "support/cloud_session.h"
#include "linux/tavrel_window.h"
#include "orvessa_settings.h"
#include "support/await.h"
#include "support/localcloud_fixture.h"
#include "tavrel/services/cloud/cloud_auth.h"

namespace {

constexpr char kEmail[] = "bench.customer@example.com";
constexpr double kTimedSplashMs = 1200;

// Resident memory of this process, in MiB.
double residentMiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  }
  return -1;
}

void say(const char* what, double value) {
  std::printf("%s %.2f\n", what, value);
  std::fflush(stdout);
}

// The minimal window: reports its first paint and, after a moment, its memory; then quits.
class MinimalWindow : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), Qt::white);
    if (_reported) return;
    _reported = true;
    say("first-frame", 0);
    QTimer::singleShot(1000, this, [] {
      say("idle-mib", residentMiB());
      QCoreApplication::quit();
    });
  }

 private:
  bool _reported = false;
};

QWidget* visibleNamed(const QString& objectName) {
  for (QWidget* widget : QApplication::allWidgets()) {
    if (widget->isVisible() && widget->objectName() == objectName) return widget;
  }
  return nullptr;
}

void pressNamed(const QString& objectName) {
  QWidget* control = visibleNamed(objectName);
  if (!control) return;
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(control);
  const QStringList actions = node->actionInterface()->actionNames();
  node->actionInterface()->doAction(actions.contains(QAccessibleActionInterface::pressAction())
                                        ? QAccessibleActionInterface::pressAction()
                                        : QAccessibleActionInterface::toggleAction());
}

// Follows the app's frames: the first one, the first of the main frame, then the switch.
class FrameWatch : public QObject {
 public:
  explicit FrameWatch(QWidget* window) : _window(window) { qApp->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != _window) return false;
    if (!_first) {
      _first = true;
      say("first-frame", 0);
    }
    if (!_mainFrame && widget->objectName() == QLatin1String("shell")) {
      _mainFrame = true;
      say("main-frame", 0);
      QTimer::singleShot(1000, this, [this] {
        say("idle-mib", residentMiB());
        openSettings();
      });
    }
    if (_switching && !_switchPainted) {
      _switchPainted = true;
      say("switch-next-frame-ms", static_cast<double>(_switch.nsecsElapsed()) / 1e6);
    }
    if (_switching && widget->objectName() == QLatin1String("shell") && widget != _oldShell) {
      _switching = false;
      say("switch-new-frame-ms", static_cast<double>(_switch.nsecsElapsed()) / 1e6);
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    return false;
  }

 private:
  void openSettings() {
    pressNamed(QStringLiteral("nav-settings"));
    QTimer::singleShot(300, this, [this] {
      _oldShell = visibleNamed(QStringLiteral("shell"));
      _switching = true;
      _switch.start();
      pressNamed(QStringLiteral("chip-dark"));
    });
  }

  QWidget* _window;
  bool _first = false;
  bool _mainFrame = false;
  bool _switching = false;
  bool _switchPainted = false;
  QWidget* _oldShell = nullptr;
  QElapsedTimer _switch;
};

int runApp(int argc, char** argv) {
  QApplication application(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Orvessa Bench"));
  QCoreApplication::setApplicationName(QStringLiteral("Orvessa"));
  orvessa::runner::TavrelWindow window(tavrel::EngineProject(QStringLiteral(ORVESSA_RUN_DATA).toStdString()));
  FrameWatch watch(&window);
  if (!window.Create(QStringLiteral("Orvessa"), QSize(1280, 720))) return 1;
  QTimer::singleShot(60000, &application, [] { QCoreApplication::exit(2); });
  return application.exec();
}

int runMinimal(int argc, char** argv) {
  QApplication application(argc, argv);
  MinimalWindow window;
  window.resize(1280, 720);
  window.show();
  return application.exec();
}

// Signs the customer up and in through the cloud clients, with a complete profile; the sign-in
// client keeps the user for the app's later starts.
int seed(int argc, char** argv) {
  QApplication application(argc, argv);
  orvessa::test::CloudSession session;
  session.start(QString::fromUtf8(orvessa::settings::kCloudProjectId),
                QString::fromUtf8(orvessa::settings::kCloudApiKey));
  try {
    tavrel::testing::await(tavrel::CloudAuth::instance().createUserWithEmailAndPassword(QString::fromLatin1(kEmail),
                                                                                        orvessa::test::testPassword()));
    const tavrel::CloudUser user = *tavrel::CloudAuth::instance().currentUser();
    tavrel::testing::await(orvessa::ProfileStore().save(
        user, orvessa::UserProfile(orvessa::UserProfile::Fields{.name = QStringLiteral("Bench Customer"),
                                                                .phone = QStringLiteral("050 000 0000"),
                                                                .birthday = QStringLiteral("1990-01-01"),
                                                                .country = QStringLiteral("Israel"),
                                                                .city = QStringLiteral("Haifa")})));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "seeding failed: %s\n", e.what());
    return 1;
  }
  return 0;
}

struct Run {
  double firstFrame = -1;
  double mainFrame = -1;
  double idleMiB = -1;
  double switchNext = -1;
  double switchNew = -1;
};

// Starts this program in `mode` and reads its figures; times are from the process start.
Run measure(const QString& mode, const QProcessEnvironment& environment) {
  QProcess process;
  process.setProcessEnvironment(environment);
  QElapsedTimer timer;
  timer.start();
  process.start(QCoreApplication::applicationFilePath(), {mode});
  Run run;
  QByteArray pending;
  while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) {
    if (!process.waitForReadyRead(70000) && process.state() == QProcess::NotRunning && !process.bytesAvailable()) break;
    const double now = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    pending += process.readAllStandardOutput();
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
      const QList<QByteArray> words = pending.left(end).split(' ');
      pending.remove(0, end + 1);
      const QByteArray key = words.value(0);
      const double value = words.value(1).toDouble();
      if (key == "first-frame") run.firstFrame = now;
      if (key == "main-frame") run.mainFrame = now;
      if (key == "idle-mib") run.idleMiB = value;
      if (key == "switch-next-frame-ms") run.switchNext = value;
      if (key == "switch-new-frame-ms") run.switchNew = value;
    }
  }
  process.waitForFinished(5000);
  return run;
}

double median(std::vector<double> values) {
  values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return v < 0; }), values.end());
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
  if (mode == "--app") return runApp(argc, argv);
  if (mode == "--minimal") return runMinimal(argc, argv);
  if (mode == "--seed") return seed(argc, argv);

  QCoreApplication application(argc, argv);
  const int runs = argc > 1 ? std::max(1, mode.toInt()) : 9;
  orvessa::test::LocalcloudFixture localcloud;
  if (!localcloud.start()) {
    std::fprintf(stderr, "localcloud: %s\n", qPrintable(localcloud.errorString()));
    return 1;
  }
  QTemporaryDir config;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
  environment.insert(QStringLiteral("FIREBASE_AUTH_EMULATOR_HOST"), localcloud.host());
  environment.insert(QStringLiteral("FIRESTORE_EMULATOR_HOST"), localcloud.host());
  if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM"))) {
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  }
  QProcess seeding;
  seeding.setProcessEnvironment(environment);
  seeding.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--seed")});
  if (!seeding.waitForFinished(60000) || seeding.exitCode() != 0) {
    std::fprintf(stderr, "seeding failed (run it under scripts/with-keyring)\n%s\n",
                 seeding.readAllStandardError().constData());
    return 1;
  }

  // A later start of a customer who completed the welcome, in the light appearance.
  const auto writePreferences = [&] {
    const QString folder = QDir(config.path()).filePath(QStringLiteral("Orvessa Bench/Orvessa"));
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(QStringLiteral("preferences.json")));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(R"({"tavrel.welcome_seen":true,"tavrel.lang":"en","tavrel.theme":"light"})");
  };

  std::vector<double> appFirst, appMain, appMemory, switchNext, switchNew, minimalFirst, minimalMemory;
  for (int i = 0; i < runs; ++i) {
    // Interleaved, so both see the same machine.
    writePreferences();
    const Run app = measure(QStringLiteral("--app"), environment);
    const Run minimal = measure(QStringLiteral("--minimal"), environment);
    appFirst.push_back(app.firstFrame);
    appMain.push_back(app.mainFrame);
    appMemory.push_back(app.idleMiB);
    switchNext.push_back(app.switchNext);
    switchNew.push_back(app.switchNew);
    minimalFirst.push_back(minimal.firstFrame);
    minimalMemory.push_back(minimal.idleMiB);
  }
  const double first = median(appFirst), main = median(appMain), minimal = median(minimalFirst);
  const double memory = median(appMemory), minimalMem = median(minimalMemory);
  const double withoutSplash = main - kTimedSplashMs;
  std::printf("runs: %d (medians)\n", runs);
  std::printf("minimal Qt window, start to first frame:        %8.1f ms\n", minimal);
  std::printf("app, start to first frame (the splash):         %8.1f ms   ratio %.2f\n", first,
              minimal > 0 ? first / minimal : 0);
  std::printf("app, start to first frame of the main frame:    %8.1f ms\n", main);
  std::printf("  the same without the 1200 ms timed splash:    %8.1f ms   ratio %.2f (target <= 1.30)\n", withoutSplash,
              minimal > 0 ? withoutSplash / minimal : 0);
  std::printf("idle memory: app %.1f MiB, minimal window %.1f MiB, ratio %.2f (target <= 1.50)\n", memory, minimalMem,
              minimalMem > 0 ? memory / minimalMem : 0);
  std::printf(
      "dark appearance on Settings: next painted frame after %.1f ms (target <= 50 ms), new main frame "
      "after %.1f ms\n",
      median(switchNext), median(switchNew));
  return first < 0 || main < 0 || minimal < 0 ? 1 : 0;
}
