#pragma once
// The gate decides the page below the root by rebuilding: the welcome screen until the welcome
// is completed, then the splash page with the translated tagline.

#include <QWidget>
#include <functional>
#include <optional>

#include "app/i18n.h"
#include "tavrel/ui/theme/theme.h"

namespace orvessa {

struct GateConfig {
  I18n i18n;
  tavrel::ThemeMode themeMode = tavrel::ThemeMode::light;
  bool welcomeSeen = false;
  std::function<void(const QString&)> onLang;
  std::function<void(tavrel::ThemeMode)> onTheme;
  std::function<void()> onStart;
  std::function<void()> onRefresh;
};

class Gate : public QWidget {
  Q_OBJECT

 public:
  // `key` is the root's refresh generation: a new key means a new gate.
  Gate(int key, GateConfig config, QWidget* parent = nullptr);

  int key() const { return _key; }
  // The configuration-change step: the same gate shown with new values.
  void configure(GateConfig config);

  QWidget* page() const { return _page; }

 private:
  void rebuild();

  int _key;
  // I18n values are immutable, so a new configuration is made in place.
  std::optional<GateConfig> _config;
  QWidget* _page = nullptr;
};

}  // namespace orvessa
