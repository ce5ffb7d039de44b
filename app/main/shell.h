#pragma once
// The main frame of a signed-in customer: Home, Products, Profile and Settings under one
// navigation that follows the view's width (a side navigation from 900 wide on, else an app bar
// and a bottom tab bar). It owns what the pages only trigger: the chat link of a service
// request, the Profile page's copy of the profile, the way to the administrator console, and
// the reactions to a newer version and to the application being resumed.

#include <qcorotask.h>

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/i18n.h"
#include "app/profile_store.h"
#include "tavrel/services/cloud/cloud_auth.h"
#include "tavrel/ui/theme/theme.h"

namespace tavrel {
class AppBar;
class IconButton;
class Slot;
}  // namespace tavrel

namespace orvessa {

struct ShellConfig {
  tavrel::CloudUser user;
  I18n i18n;
  tavrel::ThemeMode themeMode = tavrel::ThemeMode::light;
  std::function<void(const QString&)> onLang;
  std::function<void(tavrel::ThemeMode)> onTheme;
  std::function<void()> onRefresh;
};

class Shell : public QWidget {
  Q_OBJECT

 public:
  enum Page { homePage = 0, productsPage = 1, profilePage = 2, settingsPage = 3 };

  explicit Shell(ShellConfig config, QWidget* parent = nullptr);
  ~Shell() override;

  // A new configuration from the same gate: the frame's state stays.
  void configure(ShellConfig config);

  // The frame's state, for the views below and for tests.
  int index() const { return _index; }
  const std::optional<QString>& openCategory() const { return _openCategory; }
  const std::shared_ptr<const UserProfile>& profile() const { return _profile; }
  bool loadingProfile() const { return _loadingProfile; }
  // Whether the side navigation (rather than the app bar and tab bar) is laid out now.
  bool wideLayout() const { return _wide; }
  // The page shown now (HomeTab, ProductsTab, ProfileTab or SettingsPane).
  QWidget* page() const { return _page; }

  // The chat request for the service shown as `name`: opens the chat link outside the app.
  QCoro::Task<> _whatsapp(QString name);
  // The chat link for `name` in the language of `i18n`.
  static QUrl chatLink(const I18n& i18n, const QString& name);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  class SideNav;
  class TabBar;

  QCoro::Task<> _reload();
  void _onUpdateFlag();
  void rebuild();
  void select(int index);
  void toggleCategory(const QString& id);
  void openAdmin();
  void placeLeading();
  template <typename PageT>
  void showPage(typename PageT::Config config);

  std::optional<ShellConfig> _config;
  int _index = productsPage;
  std::optional<QString> _openCategory;
  std::shared_ptr<const UserProfile> _profile;
  bool _loadingProfile = true;
  // The profile load's failure: the Profile page says so instead of spinning.
  std::optional<QString> _loadError;
  ProfileStore _store;

  bool _wide = false;
  double _navIcon = 0;
  QWidget* _page = nullptr;
  tavrel::AppBar* _appBar = nullptr;
  tavrel::IconButton* _leading = nullptr;
  bool _leadingIsBack = false;
  SideNav* _sideNav = nullptr;
  QWidget* _separator = nullptr;
  TabBar* _tabBar = nullptr;
  tavrel::Slot* _pageSlot = nullptr;
  QMetaObject::Connection _updateListener;
  QMetaObject::Connection _lifecycleObserver;
};

}  // namespace orvessa
