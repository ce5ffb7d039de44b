#include "shots.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLibraryInfo>
#include <QTranslator>
#include <QVBoxLayout>
#include <cstdio>
#include <map>
#include <string>

#include "app/i18n.h"
#include "app/main/palette.h"
#include "support/engine_fixture.h"
#include "tavrel/ui/theme/typography.h"

namespace orvessa::shots {

namespace {

std::map<std::string, Group>& groups() {
  static std::map<std::string, Group> all;
  return all;
}

QDir& outputFolder() {
  static QDir folder;
  return folder;
}

// The toolkit's own texts (dialog buttons, tooltips) in the window's language.
class ToolkitTexts {
 public:
  void use(const QString& lang) {
    const QString code = lang == QStringLiteral("ar") || lang == QStringLiteral("he") ? lang : QStringLiteral("en");
    if (code == _lang) return;
    if (_translator) QCoreApplication::removeTranslator(_translator.get());
    _translator = std::make_unique<QTranslator>();
    if (_translator->load(QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      QCoreApplication::installTranslator(_translator.get());
    }
    _lang = code;
  }

 private:
  std::unique_ptr<QTranslator> _translator;
  QString _lang;
};

ToolkitTexts& toolkitTexts() {
  static ToolkitTexts texts;
  return texts;
}

}  // namespace

Register::Register(const char* name, Group group) { groups().emplace(name, std::move(group)); }

std::unique_ptr<QWidget> frame(const QString& lang, QSize size, tavrel::ThemeMode mode) {
  auto window = std::make_unique<QWidget>();
  const I18n i18n(lang);
  toolkitTexts().use(lang);
  window->setLayoutDirection(i18n.isRtl() ? Qt::RightToLeft : Qt::LeftToRight);
  QGuiApplication::setLayoutDirection(window->layoutDirection());
  QLocale::setDefault(i18n.dateLocale());
  window->setLocale(i18n.dateLocale());
  window->setAutoFillBackground(true);
  auto* theme = new tavrel::ThemeController(window.get());
  theme->setThemes(tavrel::Theme::fromSeed(brand::kBrand, false, brand::kLightBackground),
                   tavrel::Theme::fromSeed(brand::kBrand, true, brand::kDarkBackground), mode);
  tavrel::applyDefaultFont();  // as the root view does
  window->resize(size);
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return window;
}

void settle(int ms) {
  QElapsedTimer timer;
  timer.start();
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  } while (timer.elapsed() < ms);
}

QString name(const QString& screen, const QString& lang, tavrel::ThemeMode mode, QSize size) {
  return QStringLiteral("%1-%2-%3-%4x%5")
      .arg(screen, lang, mode == tavrel::ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light"))
      .arg(size.width())
      .arg(size.height());
}

bool save(QWidget* window, const QString& name) {
  window->show();
  settle();
  const QString path = outputFolder().filePath(name + QStringLiteral(".png"));
  const bool ok = window->grab().save(path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
  return ok;
}

}  // namespace orvessa::shots

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: orvessa_screenshots DIR [GROUP...]\n");
    return 2;
  }
  QDir& out = orvessa::shots::outputFolder();
  out.setPath(QString::fromLocal8Bit(argv[1]));
  out.mkpath(QStringLiteral("."));
  tavrel::testing::EngineFixture engine(QStringLiteral(ORVESSA_SOURCE_APP_DIR));
  bool ok = true;
  for (const auto& [name, group] : orvessa::shots::groups()) {
    bool wanted = argc == 2;
    for (int i = 2; i < argc; ++i) wanted |= name == argv[i];
    if (wanted) ok &= group();
  }
  return ok ? 0 : 1;
}
