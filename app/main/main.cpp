#include "app/main/main.h"

#include <QApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QPainter>
#include <QTranslator>
#include <QVBoxLayout>

#include "app/app_update.h"
#include "app/i18n.h"
#include "app/main/async.h"
#include "app/main/cloud_session.h"
#include "app/main/gate.h"
#include "app/main/mark.h"
#include "app/main/palette.h"
#include "app/update_push.h"
#include "tavrel/engine/app_context.h"
#include "tavrel/services/date/date_format.h"
#include "tavrel/services/platform/push_messaging.h"
#include "tavrel/services/prefs/preferences_store.h"
#include "tavrel/ui/controls/buttons.h"
#include "tavrel/ui/navigator/navigator.h"
#include "tavrel/ui/theme/typography.h"

namespace orvessa {

namespace {

const QString kLangKey = QStringLiteral("lang");
const QString kThemeKey = QStringLiteral("theme");
const QString kWelcomeSeenKey = QStringLiteral("welcome_seen");

// Shown before any language is known, so the same in every language.
const QString kSplashTagline = QStringLiteral("Clear books. Local app.");
const QString kPreferencesFailure = QStringLiteral("Your settings could not be read.");
const QString kSignOutFailure = QStringLiteral("You could not be signed out.");

}  // namespace

QCoro::Task<> main() {
  // 1. The toolkit's bindings: the engine's context must be there before any channel is used.
  tavrel::AppContext* context = tavrel::AppContext::current();
  if (context == nullptr) throw std::runtime_error("orvessa: no engine runs the application");

  // 2. The date formatter's data for the three date locales, started together.
  auto english = tavrel::DateFormat::loadLocaleData(I18n(QStringLiteral("en")).dateLocale());
  auto arabic = tavrel::DateFormat::loadLocaleData(I18n(QStringLiteral("ar")).dateLocale());
  auto hebrew = tavrel::DateFormat::loadLocaleData(I18n(QStringLiteral("he")).dateLocale());
  co_await std::move(english);
  co_await std::move(arabic);
  co_await std::move(hebrew);

  // 3. The default cloud app.
  co_await startCloudApp();

  // 4. The handler of push messages that arrive in the background.
  tavrel::PushMessaging::onBackgroundMessage(&orvessaFcmBackground);

  // 5. The root view fills the engine's view.
  QWidget* view = context->view();
  auto* root = new OrvessaApp(view);
  if (view != nullptr) root->setGeometry(view->rect());
  root->show();
}

SplashView::SplashView(const QString& failure, std::function<void()> onRetry, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("splashView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* page = new SplashPage(kSplashTagline, this);
  layout->addWidget(page, 1);
  if (failure.isEmpty()) return;
  // The start failed: say what failed, once, and let the user try again.
  auto* line = new QLabel(failure, this);
  line->setObjectName(QStringLiteral("splashError"));
  line->setAlignment(Qt::AlignHCenter);
  QPalette palette = line->palette();
  palette.setColor(QPalette::WindowText, QColor::fromRgba(brand::kErrorOnDark));
  line->setPalette(palette);
  auto* retry = new tavrel::OutlinedButton(QStringLiteral("Try again"), this);
  retry->setObjectName(QStringLiteral("splashRetry"));
  tavrel::ButtonLook look;
  look.label = QColor(Qt::white);
  look.border = brand::whiteAt(0.54);
  look.fill = QColor(Qt::transparent);
  retry->setLook(look);
  if (onRetry) connect(retry, &QAbstractButton::clicked, this, std::move(onRetry));
  layout->addWidget(line);
  layout->addSpacing(12);
  layout->addWidget(retry, 0, Qt::AlignHCenter);
  layout->addSpacing(48);
}

void SplashView::paintEvent(QPaintEvent*) { paintDarkPage(this); }

OrvessaApp::OrvessaApp(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("orvessaApp"));
  // The toolkit's faces and text size, for every text that sets none, in every window.
  tavrel::applyDefaultFont();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  rebuild();
  detach(_loadPrefs());
}

OrvessaApp::~OrvessaApp() {
  if (_toolkitTranslator) QCoreApplication::removeTranslator(_toolkitTranslator.get());
}

QString OrvessaApp::_deviceLang() {
  tavrel::AppContext* context = tavrel::AppContext::current();
  const QLocale locale = context != nullptr ? context->preferredLocale() : QLocale::system();
  const QString name = locale.name();
  const QString code = name.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0);
  if (locale.language() == QLocale::Arabic || code == QStringLiteral("ar")) return QStringLiteral("ar");
  if (locale.language() == QLocale::Hebrew || code == QStringLiteral("he") || code == QStringLiteral("iw")) {
    return QStringLiteral("he");
  }
  return QStringLiteral("en");
}

QCoro::Task<> OrvessaApp::_loadPrefs() {
  QPointer<OrvessaApp> self(this);
  std::optional<QString> lang;
  std::optional<QString> theme;
  bool welcomeSeen = false;
  LoadFailure failure = LoadFailure::none;
  try {
    tavrel::PreferencesStore* store = co_await tavrel::PreferencesStore::instance();
    welcomeSeen = store->getBool(kWelcomeSeenKey).value_or(false);
    lang = store->getString(kLangKey);
    theme = store->getString(kThemeKey);
  } catch (const std::exception& e) {
    qWarning("orvessa: the preferences could not be read: %s", e.what());
    failure = LoadFailure::preferences;
  }
  // A start whose welcome was never completed always reaches the gate signed out.
  if (failure == LoadFailure::none && !welcomeSeen) {
    try {
      co_await signOutCloudUser();
    } catch (const std::exception& e) {
      qWarning("orvessa: the cloud user could not be signed out: %s", e.what());
      failure = LoadFailure::signOut;
    }
  }
  if (!self) co_return;
  if (failure != LoadFailure::none) {
    _loadFailure = failure;
    rebuild();
    co_return;
  }
  _lang = lang.value_or(_deviceLang());
  _themeMode = theme == QStringLiteral("dark") ? tavrel::ThemeMode::dark : tavrel::ThemeMode::light;
  _welcomeSeen = welcomeSeen;
  _ready = true;
  _loadFailure = LoadFailure::none;
  rebuild();
  co_await UpdatePush::start(_lang);
  detach(AppUpdate::check());
}

QCoro::Task<> OrvessaApp::setLang(QString code) {
  QPointer<OrvessaApp> self(this);
  tavrel::PreferencesStore* store = co_await tavrel::PreferencesStore::instance();
  co_await store->setString(kLangKey, code);
  if (!self) co_return;
  _lang = code;
  rebuild();
  detach(UpdatePush::start(code));
}

QCoro::Task<> OrvessaApp::setTheme(tavrel::ThemeMode mode) {
  QPointer<OrvessaApp> self(this);
  tavrel::PreferencesStore* store = co_await tavrel::PreferencesStore::instance();
  co_await store->setString(kThemeKey,
                            mode == tavrel::ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light"));
  if (!self) co_return;
  _themeMode = mode;
  rebuild();
}

QCoro::Task<> OrvessaApp::markWelcomeSeen() {
  QPointer<OrvessaApp> self(this);
  tavrel::PreferencesStore* store = co_await tavrel::PreferencesStore::instance();
  co_await store->setBool(kWelcomeSeenKey, true);
  if (!self) co_return;
  // From now on the device language, when the user chose none, is stored too.
  co_await store->setString(kLangKey, _lang);
  if (!self) co_return;
  _welcomeSeen = true;
  rebuild();
}

QCoro::Task<> OrvessaApp::refreshAll() {
  ++_refreshGen;
  rebuild();
  co_return;
}

void OrvessaApp::dropSplash() {
  if (!_splash) return;
  // Later, not now: the splash's own retry button may be the caller.
  layout()->removeWidget(_splash);
  _splash->hide();
  _splash->deleteLater();
  _splash = nullptr;
}

void OrvessaApp::rebuild() {
  dropSplash();
  if (!_ready) {
    // The toolkit's defaults: no theme, no locale, the splash.
    showSplash();
  } else {
    const I18n i18n(_lang);
    ensureFrame();
    applyTheme();
    applyLanguage(i18n);
    showGate(i18n);
  }
  Q_EMIT rebuilt();
}

void OrvessaApp::showSplash() {
  const QString failure = _loadFailure == LoadFailure::preferences ? kPreferencesFailure
                          : _loadFailure == LoadFailure::signOut   ? kSignOutFailure
                                                                   : QString();
  _splash = new SplashView(
      failure,
      [this] {
        // The file again, too: what was read may have been mended.
        tavrel::PreferencesStore::readAgainAtNextUse();
        _loadFailure = LoadFailure::none;
        rebuild();
        detach(_loadPrefs());
      },
      this);
  layout()->addWidget(_splash);
}

void OrvessaApp::ensureFrame() {
  if (_frame != nullptr) return;
  _frame = new QWidget(this);
  _frame->setObjectName(QStringLiteral("frame"));
  _frame->setAutoFillBackground(true);
  auto* frameLayout = new QVBoxLayout(_frame);
  frameLayout->setContentsMargins(0, 0, 0, 0);
  _theme = new tavrel::ThemeController(_frame);
  layout()->addWidget(_frame);
}

void OrvessaApp::applyTheme() {
  _theme->setThemes(tavrel::Theme::fromSeed(brand::kBrand, false, brand::kLightBackground),
                    tavrel::Theme::fromSeed(brand::kBrand, true, brand::kDarkBackground), _themeMode);
}

void OrvessaApp::applyLanguage(const I18n& i18n) {
  // Locale, the toolkit's own texts and the direction follow the language.
  const QLocale locale = i18n.dateLocale();
  QLocale::setDefault(locale);
  _frame->setLocale(locale);
  const QString qtLang =
      i18n.lang == QStringLiteral("ar") || i18n.lang == QStringLiteral("he") ? i18n.lang : QStringLiteral("en");
  if (qtLang != _translatorLang) {
    if (_toolkitTranslator) QCoreApplication::removeTranslator(_toolkitTranslator.get());
    _toolkitTranslator = std::make_unique<QTranslator>();
    if (_toolkitTranslator->load(QStringLiteral("qtbase_") + qtLang,
                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      QCoreApplication::installTranslator(_toolkitTranslator.get());
    }
    _translatorLang = qtLang;
  }
  const Qt::LayoutDirection direction = i18n.isRtl() ? Qt::RightToLeft : Qt::LeftToRight;
  QGuiApplication::setLayoutDirection(direction);
  _frame->setLayoutDirection(direction);
}

void OrvessaApp::showGate(const I18n& i18n) {
  GateConfig config{i18n,
                    _themeMode,
                    _welcomeSeen,
                    [this](const QString& code) { detach(setLang(code)); },
                    [this](tavrel::ThemeMode mode) { detach(setTheme(mode)); },
                    [this] { detach(markWelcomeSeen()); },
                    [this] { detach(refreshAll()); }};
  if (_gate && _gate->key() == _refreshGen) {
    _gate->configure(std::move(config));
  } else {
    // The frame's page navigator holds the gate as its home; the administrator console is
    // pushed above it. A new generation replaces the home: the old gate and everything below it
    // go. The gate is made inside the frame, so its pages measure the view from the start.
    if (!_navigator) {
      _navigator = new tavrel::Navigator(nullptr, _frame);
      _frame->layout()->addWidget(_navigator);
    }
    _gate = new Gate(_refreshGen, std::move(config), _navigator);
    _navigator->setHome(_gate);
  }
}

}  // namespace orvessa

extern "C" TAVREL_EXPORT void tavrel_entry_main(int, const char**) { orvessa::detach(orvessa::main()); }
