// An application library that records its start and answers through the messenger.

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>
#include <cstdio>

#include "tavrel/engine/app_context.h"

extern "C" TAVREL_EXPORT void tavrel_entry_main(int argc, const char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromUtf8(argv[i]);
  qApp->setProperty("testAppArguments", arguments);
  auto* context = tavrel::AppContext::current();
  auto* label = new QLabel(QStringLiteral("started"), context->view());
  label->setObjectName(QStringLiteral("testAppRoot"));
  label->show();
  if (qEnvironmentVariableIsSet("TEST_APP_CLOSE_WINDOW")) {
    // Tells the runner's test what it was given, then closes the window as a user would.
    std::printf("arguments: %s\n", qPrintable(arguments.join(QLatin1Char('|'))));
    std::fflush(stdout);
    QTimer::singleShot(100, context->view()->window(), &QWidget::close);
  }
}

extern "C" TAVREL_EXPORT void tavrel_entry_other(int, const char**) { qApp->setProperty("testAppOther", true); }
