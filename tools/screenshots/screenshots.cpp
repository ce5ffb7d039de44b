// Renders the screens to PNG files in the folder given as the only argument: the splash, the
// welcome screen in every language at a wide and a narrow size, and the date picker open.

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>

#include "app/i18n.h"
#include "app/main/app_dates.h"
#include "app/main/async.h"
#include "app/main/main.h"
#include "app/main/palette.h"
#include "app/main/welcome_screen.h"
#include "support/engine_fixture.h"
#include "tavrel/ui/theme/theme.h"

namespace {

// Pictures are made in this order of languages.
const char* const kLanguages[] = {"en", "ar", "he"};

// A window like the runner's, themed and directed for `lang`.
std::unique_ptr<QWidget> frame(const QString& lang, QSize size) {
  // This window always uses the light theme and a fixed 14-pixel font. It sets the
  // application-wide layout direction as well, so pop-ups opened from it follow the same
  // direction.
  auto window = std::make_unique<QWidget>();
  const orvessa::I18n i18n(lang);
  window->setLayoutDirection(i18n.isRtl() ? Qt::RightToLeft : Qt::LeftToRight);
  QGuiApplication::setLayoutDirection(window->layoutDirection());
  window->setLocale(i18n.dateLocale());
  auto* theme = new tavrel::ThemeController(window.get());
  theme->setThemes(tavrel::Theme::fromSeed(orvessa::brand::kBrand, false, orvessa::brand::kLightBackground),
                   tavrel::Theme::fromSeed(orvessa::brand::kBrand, true, orvessa::brand::kDarkBackground),
                   tavrel::ThemeMode::light);
  QFont base = window->font();
  base.setPixelSize(14);  // as the root view sets it
  window->setFont(base);
  window->resize(size);
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  return window;
}

// One processEvents pass runs before the grab. A "wrote" or "FAILED" line is printed for each
// file.
bool save(QWidget* window, const QString& path) {
  window->show();
  QCoreApplication::processEvents();
  const bool ok = window->grab().save(path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
  return ok;
}

// The translator is returned even when loading fails, but it is installed only on success. The
// caller keeps it alive for the whole language and removes it before it is destroyed.
std::unique_ptr<QTranslator> toolkitTranslator(const QString& lang) {
  auto translator = std::make_unique<QTranslator>();
  if (translator->load(QStringLiteral("qtbase_") + lang, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator.get());
  }
  return translator;
}

}  // namespace

// Returns 2 on wrong arguments, 1 when any picture failed, and 0 otherwise.
int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvessa_screenshots DIR\n");
    return 2;
  }
  QDir out(QString::fromLocal8Bit(argv[1]));
  out.mkpath(QStringLiteral("."));
  // The engine fixture lives until main returns, so every screen built below has an engine behind
  // it.
  tavrel::testing::EngineFixture engine(QStringLiteral(ORVESSA_SOURCE_APP_DIR));
  bool ok = true;

  {
    auto window = frame(QStringLiteral("en"), QSize(1280, 720));
    window->layout()->addWidget(new orvessa::SplashView({}, window.get()));
    ok &= save(window.get(), out.filePath(QStringLiteral("splash-1280x720.png")));
  }
  for (const char* code : kLanguages) {
    const QString lang = QString::fromLatin1(code);
    auto translator = toolkitTranslator(lang);
    for (const QSize size : {QSize(1280, 720), QSize(420, 800)}) {
      auto window = frame(lang, size);
      window->layout()->addWidget(new orvessa::WelcomeScreen(orvessa::I18n(lang), {}, {}, {}, window.get()));
      ok &= save(
          window.get(),
          out.filePath(QStringLiteral("welcome-%1-light-%2x%3.png").arg(lang).arg(size.width()).arg(size.height())));
    }
    auto window = frame(lang, QSize(1280, 720));
    window->layout()->addWidget(new orvessa::WelcomeScreen(orvessa::I18n(lang), {}, {}, {}, window.get()));
    window->show();
    // detach starts the coroutine without waiting on it. One processEvents pass then lets the
    // picker appear over the welcome screen before the grab.
    orvessa::detach([](QWidget* context, QString language) -> QCoro::Task<> {
      co_await orvessa::pickAppDate(context, orvessa::I18n(language), QDate(1990, 5, 17));
    }(window.get(), lang));
    QCoreApplication::processEvents();
    ok &= save(window.get(), out.filePath(QStringLiteral("date-picker-%1.png").arg(lang)));
    // Removed before `translator` is destroyed at the end of the iteration, so the next language
    // starts without it.
    QCoreApplication::removeTranslator(translator.get());
  }
  return ok ? 0 : 1;
}
