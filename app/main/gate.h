#pragma once
// The gate sequence decides the page below the root by rebuilding, never by navigation: the
// welcome screen until the welcome is completed, a timed splash on later starts, then the
// sign-in screen or, for a signed-in customer, SignupGate, which loads the profile and shows
// the sign-up details screen or the main frame.

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/i18n.h"
#include "app/main/shell.h"
#include "app/profile_store.h"
#include "tavrel/services/cloud/cloud_auth.h"
#include "tavrel/ui/theme/theme.h"

namespace tavrel {
class Slot;
}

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
  ~Gate() override;

  int key() const { return _key; }
  // The configuration-change step: the same gate shown with new values.
  void configure(GateConfig config);

  // The page shown now.
  QWidget* page() const;
  bool showsTimedSplash() const { return _showSplash; }

  // How long a gate made after the welcome shows the splash first (1200 ms); tests shorten it.
  static std::chrono::milliseconds splashDelay();
  static void setSplashDelayForTesting(std::chrono::milliseconds delay);

 private:
  void rebuild();
  void onSignInState(const std::optional<tavrel::CloudUser>& user);

  int _key;
  // I18n values are immutable, so a new configuration is made in place.
  std::optional<GateConfig> _config;
  bool _showSplash = true;
  // The follower of the sign-in state, renewed at every build that follows the state.
  std::unique_ptr<tavrel::AuthStateSubscription> _subscription;
  tavrel::Slot* _slot;
};

// The signed-in branch's values: what SignupGate is given it hands on to the main frame.
using SignupGateConfig = ShellConfig;

class SignupGate : public QWidget {
  Q_OBJECT

 public:
  SignupGate(SignupGateConfig config, QWidget* parent = nullptr);

  // New field values: the profile is not loaded again.
  void configure(SignupGateConfig config);

  const tavrel::CloudUser& user() const { return _config->user; }
  QWidget* page() const;
  bool loading() const { return _loading; }
  const std::optional<UserProfile>& profile() const { return _profile; }

 private:
  QCoro::Task<> _load();
  void rebuild();
  void onDone(const UserProfile& profile);

  std::optional<SignupGateConfig> _config;
  std::optional<UserProfile> _profile;
  bool _loading = true;
  // The load's failure, shown with a way on instead of an endless splash.
  std::optional<QString> _loadError;
  tavrel::Slot* _slot;
};

}  // namespace orvessa
