#pragma once
// The Settings page: language and appearance chips, the about text, the administrator button for
// the administrator's account, back to Home on a narrow view, and sign-out. Stateless: every
// choice goes to the callbacks, and the page is made again from the next configuration.

#include <QWidget>
#include <functional>
#include <optional>

#include "app/i18n.h"
#include "app/main/page_parts.h"
#include "tavrel/ui/theme/theme.h"

class QAbstractButton;

namespace tavrel {
class ChoiceChip;
class PageList;
}  // namespace tavrel

namespace orvessa {

class SettingsPane : public ListPage {
  Q_OBJECT

 public:
  struct Config {
    I18n i18n;
    QString lang;
    tavrel::ThemeMode themeMode = tavrel::ThemeMode::light;
    std::function<void(const QString&)> onLang;
    std::function<void(tavrel::ThemeMode)> onTheme;
    std::function<void()> onBackHome;
    bool showBackHome = false;
    bool isAdmin = false;
    std::function<void()> onOpenAdmin;
  };

  explicit SettingsPane(Config config, QWidget* parent = nullptr);

  // The configuration-change step: the content is made again; the scroll position stays.
  void configure(Config config);
  const Config& config() const { return *_config; }

  // The chip of a language code ("en", "ar", "he") or of an appearance ("light", "dark").
  tavrel::ChoiceChip* chip(const QString& name) const;
  // The administrator, back-home and sign-out buttons; null when not shown.
  QAbstractButton* adminButton() const;
  QAbstractButton* backHomeButton() const;
  QAbstractButton* signOutButton() const;

 private:
  void rebuild() override;
  QAbstractButton* shownButton(const QString& name) const;

  std::optional<Config> _config;
};

}  // namespace orvessa
