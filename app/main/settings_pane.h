#pragma once
// STUB until the customer pages branch lands.
#include <QLabel>
#include <functional>
#include "app/i18n.h"
#include "tavrel/ui/theme/theme.h"
namespace orvessa {
class SettingsPane : public QLabel {
  Q_OBJECT
 public:
  struct Config { I18n i18n; QString lang; tavrel::ThemeMode themeMode = tavrel::ThemeMode::light; std::function<void(const QString&)> onLang; std::function<void(tavrel::ThemeMode)> onTheme; std::function<void()> onBackHome; bool showBackHome = false; bool isAdmin = false; std::function<void()> onOpenAdmin; };
  explicit SettingsPane(Config c, QWidget* parent = nullptr) : QLabel(QStringLiteral("settings"), parent), config(std::move(c)) { setObjectName(QStringLiteral("settingsPane")); }
  void configure(Config c) { config.emplace(std::move(c)); }
  std::optional<Config> config;
};
}  // namespace orvessa
