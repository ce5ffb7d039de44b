// The splash, the welcome screen and the date picker open over it.

#include <qcorotask.h>

#include <QCoreApplication>
#include <QLayout>

#include "app/i18n.h"
#include "app/main/app_dates.h"
#include "app/main/async.h"
#include "app/main/main.h"
#include "app/main/mark.h"
#include "app/main/welcome_screen.h"
#include "shots.h"

namespace orvessa::shots {
namespace {

// Short enough that the welcome's body (the window less its app bar) is compact.
const QSize kCompactSizes[] = {QSize(1280, 560), QSize(420, 600)};

// Makes two English splash pictures, then for each language: the gate splash and the welcome
// screen at both standard sizes, the welcome screen at two shorter sizes, and the date picker over
// a wide welcome screen.
bool welcome() {
  bool ok = true;
  {
    auto window = frame(QStringLiteral("en"), QSize(1280, 720));
    window->layout()->addWidget(new SplashView({}, {}, window.get()));
    ok &= save(window.get(), QStringLiteral("splash-1280x720"));
  }
  {
    // The splash when the start failed.
    auto window = frame(QStringLiteral("en"), QSize(420, 800));
    // A non-empty message gives the failed splash.
    window->layout()->addWidget(new SplashView(QStringLiteral("You could not be signed out."), {}, window.get()));
    ok &= save(window.get(), QStringLiteral("splash-failed-420x800"));
  }
  for (const char* code : kLanguages) {
    const QString lang = QString::fromLatin1(code);
    for (const QSize size : kSizes) {
      // The gate's splash, with the translated tagline.
      auto splash = frame(lang, size);
      // The tagline is the translation of the "splashTag" key.
      splash->layout()->addWidget(new SplashPage(I18n(lang).t(QStringLiteral("splashTag")), splash.get()));
      ok &= save(splash.get(), name(QStringLiteral("splash"), lang, tavrel::ThemeMode::light, size));

      auto window = frame(lang, size);
      window->layout()->addWidget(new WelcomeScreen(I18n(lang), {}, {}, {}, window.get()));
      ok &= save(window.get(), name(QStringLiteral("welcome"), lang, tavrel::ThemeMode::light, size));
    }
    // Heights 560 and 600, below the standard 720 and 800.
    for (const QSize size : kCompactSizes) {
      auto window = frame(lang, size);
      window->layout()->addWidget(new WelcomeScreen(I18n(lang), {}, {}, {}, window.get()));
      ok &= save(window.get(), name(QStringLiteral("welcome-compact"), lang, tavrel::ThemeMode::light, size));
    }
    auto window = frame(lang, QSize(1280, 720));
    window->layout()->addWidget(new WelcomeScreen(I18n(lang), {}, {}, {}, window.get()));
    window->show();
    // The detached coroutine opens the picker. save() settles for 50 ms before grabbing, which
    // lets the picker appear.
    detach([](QWidget* context, QString language) -> QCoro::Task<> {
      co_await pickAppDate(context, I18n(language), QDate(1990, 5, 17));
    }(window.get(), lang));
    // This name has no theme or size part, so writeIndex lists it under the other pictures; the
    // splash names above are listed there too.
    ok &= save(window.get(), QStringLiteral("date-picker-%1").arg(lang));
  }
  return ok;
}

// Registers this group under "welcome", which sorts after "login", "pages" and "signup".
const Register registered("welcome", welcome);

}  // namespace
}  // namespace orvessa::shots
