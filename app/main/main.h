#pragma once
// The application's entry routine and its root view, which holds the user's choices (language,
// appearance, the welcome flag) and the refresh generation, and builds the themed frame around
// the gate.

#include <qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/main/gate.h"
#include "tavrel/ui/navigator/navigator.h"
#include "tavrel/ui/theme/theme.h"

class QTranslator;

namespace tavrel {
class Navigator;
class ThemeController;
}  // namespace tavrel

namespace orvessa {

// Starts the application: date data, cloud app, background push handler, root view.
QCoro::Task<> main();

// The page shown until the preferences are read. When the start failed it also shows one short
// line that says what failed, and a retry button.
class SplashView : public QWidget {
  Q_OBJECT

 public:
  explicit SplashView(const QString& failure = {}, std::function<void()> onRetry = {}, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class OrvessaApp : public QWidget {
  Q_OBJECT

 public:
  // What stopped the start on the splash.
  enum class LoadFailure { none, preferences, signOut };

  explicit OrvessaApp(QWidget* parent = nullptr);
  ~OrvessaApp() override;

  // The four callbacks handed down as onLang, onTheme, onStart and onRefresh.
  QCoro::Task<> setLang(QString code);
  QCoro::Task<> setTheme(tavrel::ThemeMode mode);
  QCoro::Task<> markWelcomeSeen();
  QCoro::Task<> refreshAll();

  // The state, for the views below and for tests.
  const QString& lang() const { return _lang; }
  tavrel::ThemeMode themeMode() const { return _themeMode; }
  bool ready() const { return _ready; }
  bool welcomeSeen() const { return _welcomeSeen; }
  int refreshGen() const { return _refreshGen; }
  LoadFailure loadFailure() const { return _loadFailure; }
  Gate* gate() const { return _gate; }
  tavrel::Navigator* navigator() const { return _navigator; }
  tavrel::ThemeController* themeController() const { return _theme; }

  // The device language: "ar", "he" (also for "iw") or "en".
  static QString _deviceLang();

 Q_SIGNALS:
  // The state changed and the frame was rebuilt.
  void rebuilt();

 private:
  QCoro::Task<> _loadPrefs();
  // Makes the widgets show the current state: the splash until the preferences are read, then
  // the themed frame with the gate.
  void rebuild();
  void dropSplash();
  void showSplash();
  // The frame, its layout and its theme controller, made once.
  void ensureFrame();
  void applyTheme();
  void applyLanguage(const I18n& i18n);
  // Hands the gate its new configuration, or puts a new gate in place for a new generation.
  void showGate(const I18n& i18n);

  QString _lang = QStringLiteral("en");
  tavrel::ThemeMode _themeMode = tavrel::ThemeMode::light;
  bool _ready = false;
  bool _welcomeSeen = false;
  int _refreshGen = 0;
  LoadFailure _loadFailure = LoadFailure::none;

  QWidget* _frame = nullptr;
  tavrel::ThemeController* _theme = nullptr;
  QPointer<Gate> _gate;
  QPointer<tavrel::Navigator> _navigator;
  QPointer<SplashView> _splash;
  std::unique_ptr<QTranslator> _toolkitTranslator;
  QString _translatorLang;
};

}  // namespace orvessa
