/*
 * Runs the screenshot groups that register themselves, and holds the helpers those groups share.
 * Each group file's static Register object adds a function to a name-ordered map before main
 * starts. main sets the output folder, starts the engine fixture and moves the cursor away. It
 * then runs every group, or only the groups named on the command line, and finally writes
 * index.html from whatever PNG files are in the folder. frame() also switches the toolkit
 * translator and the default locale, so pop-ups follow the language of the frame built last.
 */
#include "shots.h"

#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTranslator>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/i18n.h"
#include "app/main/palette.h"
#include "support/engine_fixture.h"
#include "tavrel/ui/theme/typography.h"

namespace orvessa::shots {

namespace {

// A function-local static, so Register objects in other files find the map already constructed
// whatever their initialisation order.
std::map<std::string, Group>& groups() {
  static std::map<std::string, Group> all;
  return all;
}

// Set once in main before any group runs; every save() writes into it.
QDir& outputFolder() {
  static QDir folder;
  return folder;
}

// The toolkit's own texts (dialog buttons, tooltips) in the window's language.
class ToolkitTexts {
 public:
  void use(const QString& lang) {
    // Any language other than Arabic and Hebrew uses the English toolkit texts. Asking again for
    // the current code returns early, so building many frames does not reload the translator.
    const QString code = lang == QStringLiteral("ar") || lang == QStringLiteral("he") ? lang : QStringLiteral("en");
    if (code == _lang) return;
    // The old translator is uninstalled before the reset below destroys it.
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

// emplace keeps the first group registered under a name; a later registration with the same name
// is ignored.
Register::Register(const char* name, Group group) { groups().emplace(name, std::move(group)); }

std::unique_ptr<QWidget> frame(const QString& lang, QSize size, tavrel::ThemeMode mode) {
  auto window = std::make_unique<QWidget>();
  const I18n i18n(lang);
  toolkitTexts().use(lang);
  window->setLayoutDirection(i18n.isRtl() ? Qt::RightToLeft : Qt::LeftToRight);
  QGuiApplication::setLayoutDirection(window->layoutDirection());
  // The default locale covers widgets and formatting created later, such as pop-ups. The window's
  // own locale covers its children.
  QLocale::setDefault(i18n.dateLocale());
  window->setLocale(i18n.dateLocale());
  // The grab then includes the palette's window colour behind the content.
  window->setAutoFillBackground(true);
  auto* theme = new tavrel::ThemeController(window.get());
  theme->setThemes(tavrel::Theme::fromSeed(brand::kBrand, false, brand::kLightBackground),
                   tavrel::Theme::fromSeed(brand::kBrand, true, brand::kDarkBackground), mode);
  tavrel::applyDefaultFont();  // as the root view does
  window->resize(size);
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  // Zero spacing and margins let the single child fill the whole window.
  layout->setSpacing(0);
  return window;
}

QString pngBase64(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return QString::fromLatin1(bytes.toBase64());
}

// The loop always makes at least one pass, each processing events for up to 10 ms, until `ms`
// milliseconds have passed; settle(0) still makes one pass.
void settle(int ms) {
  QElapsedTimer timer;
  timer.start();
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  } while (timer.elapsed() < ms);
}

QString name(const QString& screen, const QString& lang, tavrel::ThemeMode mode, QSize size) {
  // The three strings fill %1 to %3, then the width and height fill %4 and %5. For example,
  // ("login", "he", dark, 420x800) gives "login-he-dark-420x800".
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

// Writes index.html beside the pictures: one row per screen, one column per language, theme
// and size, each cell a thumbnail linking to the picture.
bool writeIndex(const QDir& folder) {
  // The first group is greedy, so "date-picker-years-ar-dark-1280x720" splits into the screen
  // "date-picker-years" and the column "ar dark 1280x720". Names without the language, theme and
  // size suffix, such as "splash-1280x720", do not match.
  static const QRegularExpression pattern(QStringLiteral("^(.+)-(en|ar|he)-(light|dark)-([0-9]+x[0-9]+)$"));
  // Both maps and the set are ordered. Rows are sorted by screen name, and columns sort as text,
  // so "ar" columns come before "en" and "1280x720" before "420x800".
  std::map<QString, std::map<QString, QString>> rows;
  std::set<QString> columns;
  std::vector<QString> others;
  for (const QString& file : folder.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
    // chopped(4) drops the ".png" suffix.
    const QString base = file.chopped(4);
    const QRegularExpressionMatch match = pattern.match(base);
    if (!match.hasMatch()) {
      others.push_back(file);
      continue;
    }
    const QString column =
        match.captured(2) + QLatin1Char(' ') + match.captured(3) + QLatin1Char(' ') + match.captured(4);
    rows[match.captured(1)][column] = file;
    columns.insert(column);
  }
  QString html = QStringLiteral(
      "<!doctype html><meta charset=\"utf-8\"><title>Orvessa screens</title>"
      "<style>body{font-family:sans-serif;margin:16px}table{border-collapse:collapse}"
      "td,th{border:1px solid #ccc;padding:4px;vertical-align:top;font-size:12px}"
      "img{max-width:220px;max-height:220px;display:block}</style><h1>Orvessa screens</h1><table><tr><th>screen</th>");
  for (const QString& column : columns) html += QStringLiteral("<th>%1</th>").arg(column.toHtmlEscaped());
  html += QStringLiteral("</tr>");
  for (const auto& [screen, cells] : rows) {
    html += QStringLiteral("<tr><th>%1</th>").arg(screen.toHtmlEscaped());
    for (const QString& column : columns) {
      const auto cell = cells.find(column);
      // A variant that was not produced for this screen gets an empty cell, which keeps the
      // columns aligned.
      if (cell == cells.end()) {
        html += QStringLiteral("<td></td>");
        continue;
      }
      // The file name is percent-encoded so it can stand inside the href and src attributes.
      const QString href = QString::fromUtf8(QUrl::toPercentEncoding(cell->second));
      html += QStringLiteral("<td><a href=\"%1\"><img src=\"%1\" loading=\"lazy\"></a></td>").arg(href);
    }
    html += QStringLiteral("</tr>");
  }
  html += QStringLiteral("</table>");
  if (!others.empty()) {
    html += QStringLiteral("<h2>other pictures</h2>");
    for (const QString& file : others) {
      const QString href = QString::fromUtf8(QUrl::toPercentEncoding(file));
      html += QStringLiteral("<figure><a href=\"%1\"><img src=\"%1\"></a><figcaption>%2</figcaption></figure>")
                  .arg(href, file.toHtmlEscaped());
    }
  }
  QFile out(folder.filePath(QStringLiteral("index.html")));
  // Returns false when index.html cannot be opened for writing.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  out.write(html.toUtf8());
  std::printf("wrote %s\n", qPrintable(out.fileName()));
  return true;
}

}  // namespace orvessa::shots

// Returns 2 without an output folder; otherwise returns 1 when any group or the index failed.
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
  // The pointer stays off every window, so no control is shown under the mouse.
  QCursor::setPos(-10000, -10000);
  bool ok = true;
  for (const auto& [name, group] : orvessa::shots::groups()) {
    // With no group names every group runs. Otherwise a group runs when its name equals one of the
    // arguments exactly.
    bool wanted = argc == 2;
    for (int i = 2; i < argc; ++i) wanted |= name == argv[i];
    if (wanted) ok &= group();
  }
  // The index is written even after failures, and it lists every PNG in the folder, including
  // files left from earlier runs.
  ok &= orvessa::shots::writeIndex(out);
  return ok ? 0 : 1;
}
