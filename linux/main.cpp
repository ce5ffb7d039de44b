// The Linux runner's entry: the window, the engine with the application library, the event
// loop; exit code 0 after the window is closed, 1 when the window or engine cannot be made.

#include <QApplication>
#include <cstdio>

#include "linux/tavrel_window.h"
#include "orvessa_settings.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // These name the folder of the application's preferences, as the Windows version block does.
  QCoreApplication::setOrganizationName(QString::fromUtf8(orvessa::settings::kCompanyName));
  QCoreApplication::setApplicationName(QString::fromUtf8(orvessa::settings::kProductName));

  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  tavrel::EngineProject project("data");
  project.set_entry_point_arguments(std::move(arguments));

  orvessa::runner::TavrelWindow window(project);
  if (qEnvironmentVariableIsSet("ORVESSA_FIRST_FRAME_MARKER")) {
    // For the start-up benchmark: say when the first frame is on screen.
    QObject::connect(&window, &orvessa::runner::TavrelWindow::shownAfterFirstFrame, &window, [] {
      std::printf("first-frame\n");
      std::fflush(stdout);
    });
  }
  if (!window.Create(QStringLiteral("Orvessa"), QSize(1280, 720))) return 1;
  application.exec();
  return 0;
}
