// The splash, the welcome screen and the date picker open over it.

#include <qcorotask.h>

#include <QCoreApplication>
#include <QLayout>

#include "app/i18n.h"
#include "app/main/app_dates.h"
#include "app/main/async.h"
#include "app/main/main.h"
#include "app/main/welcome_screen.h"
#include "shots.h"

namespace orvessa::shots {
namespace {

bool welcome() {
  bool ok = true;
  {
    auto window = frame(QStringLiteral("en"), QSize(1280, 720));
    window->layout()->addWidget(new SplashView({}, window.get()));
    ok &= save(window.get(), QStringLiteral("splash-1280x720"));
  }
  for (const char* code : kLanguages) {
    const QString lang = QString::fromLatin1(code);
    for (const QSize size : kSizes) {
      auto window = frame(lang, size);
      window->layout()->addWidget(new WelcomeScreen(I18n(lang), {}, {}, {}, window.get()));
      ok &= save(window.get(), name(QStringLiteral("welcome"), lang, tavrel::ThemeMode::light, size));
    }
    auto window = frame(lang, QSize(1280, 720));
    window->layout()->addWidget(new WelcomeScreen(I18n(lang), {}, {}, {}, window.get()));
    window->show();
    detach([](QWidget* context, QString language) -> QCoro::Task<> {
      co_await pickAppDate(context, I18n(language), QDate(1990, 5, 17));
    }(window.get(), lang));
    ok &= save(window.get(), QStringLiteral("date-picker-%1").arg(lang));
  }
  return ok;
}

const Register registered("welcome", welcome);

}  // namespace
}  // namespace orvessa::shots
