// Measures process start to the first frame, for the Linux runner and, side by side in the same
// run, for a minimal Qt Widgets window, and prints both medians and their ratio.
//
//   orvessa_bench_startup [runs]        (default 15; QT_QPA_PLATFORM is passed on)

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr char kMarker[] = "first-frame";

// The minimal window: prints the marker after its first paint, then quits.
class MinimalWindow : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), Qt::white);
    if (!_reported) {
      _reported = true;
      std::printf("%s\n", kMarker);
      std::fflush(stdout);
    }
  }

 private:
  bool _reported = false;
};

// Milliseconds from starting `program` to its marker line; negative when it never came.
double timeToFirstFrame(const QString& program, const QStringList& arguments) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("ORVESSA_FIRST_FRAME_MARKER"), QStringLiteral("1"));
  process.setProcessEnvironment(environment);
  QElapsedTimer timer;
  timer.start();
  process.start(program, arguments);
  double elapsed = -1;
  while (process.waitForReadyRead(20000)) {
    if (process.readAll().contains(kMarker)) {
      elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
      break;
    }
  }
  process.kill();
  process.waitForFinished(5000);
  return elapsed;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && QByteArray(argv[1]) == "--minimal") {
    QApplication application(argc, argv);
    MinimalWindow window;
    window.resize(1280, 720);
    window.show();
    return application.exec();
  }
  QCoreApplication application(argc, argv);
  const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 15;
  std::vector<double> runner;
  std::vector<double> minimal;
  for (int i = 0; i < runs; ++i) {
    // Interleaved, so both see the same machine.
    runner.push_back(timeToFirstFrame(QStringLiteral(ORVESSA_RUNNER), {}));
    minimal.push_back(timeToFirstFrame(QCoreApplication::applicationFilePath(), {QStringLiteral("--minimal")}));
  }
  const double a = median(runner);
  const double b = median(minimal);
  std::printf("runs: %d\n", runs);
  std::printf("orvessa runner, start to first frame: %.1f ms (median)\n", a);
  std::printf("minimal Qt window, start to first frame: %.1f ms (median)\n", b);
  std::printf("ratio: %.2f\n", b > 0 ? a / b : 0.0);
  return a < 0 || b < 0 ? 1 : 0;
}
