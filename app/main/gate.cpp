#include "app/main/gate.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "app/main/async.h"
#include "app/main/failure_text.h"
#include "app/main/login_screen.h"
#include "app/main/mark.h"
#include "app/main/palette.h"
#include "app/main/shell.h"
#include "app/main/signup_details_screen.h"
#include "app/main/welcome_screen.h"
#include "tavrel/ui/controls/buttons.h"
#include "tavrel/ui/controls/slot.h"

namespace orvessa {

namespace {

constexpr std::chrono::milliseconds kSplashDelay{1200};
std::chrono::milliseconds splashDelayNow = kSplashDelay;

QString splashTagline(const I18n& i18n) { return i18n.t(QStringLiteral("splashTag")); }

// Shows the splash page with the translated tagline; one already shown in the same language stays.
void showSplash(tavrel::Slot* slot, const I18n& i18n) {
  const QString tagline = splashTagline(i18n);
  if (auto* splash = slot->as<SplashPage>(); splash && splash->property("tagline").toString() == tagline) return;
  auto* splash = new SplashPage(tagline, slot);
  splash->setProperty("tagline", tagline);
  slot->set(splash);
}

// The splash page when the profile could not be loaded: the failure's own text, and the two ways
// on that the app already offers — start again (Refresh) or sign out.
class LoadFailedPage : public QWidget {
 public:
  LoadFailedPage(const I18n& i18n, const QString& error, std::function<void()> onRefresh, QWidget* parent)
      : QWidget(parent) {
    setObjectName(QStringLiteral("profileLoadFailed"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(new Mark(splashTagline(i18n), this), 0, Qt::AlignCenter);
    layout->addSpacing(24);
    auto* line = darkPageText(error, 0, QFont::Normal, 1.0, this);
    line->setObjectName(QStringLiteral("profileLoadError"));
    line->setTextFormat(Qt::PlainText);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(brand::kErrorOnDark));
    line->setPalette(palette);
    line->setMaximumWidth(400);
    layout->addWidget(line, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    tavrel::ButtonLook look;
    look.label = QColor(Qt::white);
    look.border = brand::whiteAt(0.54);
    look.fill = QColor(Qt::transparent);
    auto* refresh = new tavrel::OutlinedButton(i18n.t(QStringLiteral("refresh")), this);
    refresh->setObjectName(QStringLiteral("retryProfile"));
    refresh->setLook(look);
    connect(refresh, &QAbstractButton::clicked, this, [onRefresh = std::move(onRefresh)] {
      if (onRefresh) onRefresh();
    });
    auto* signOut = new tavrel::OutlinedButton(i18n.t(QStringLiteral("signOut")), this);
    signOut->setObjectName(QStringLiteral("signOutAfterFailure"));
    signOut->setLook(look);
    connect(signOut, &QAbstractButton::clicked, this, [] { detach(tavrel::CloudAuth::instance().signOut()); });
    buttons->addWidget(refresh);
    buttons->addSpacing(8);
    buttons->addWidget(signOut);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);
  }

 protected:
  void paintEvent(QPaintEvent*) override { paintDarkPage(this); }
};

}  // namespace

Gate::Gate(int key, GateConfig config, QWidget* parent) : QWidget(parent), _key(key), _slot(new tavrel::Slot(this)) {
  setObjectName(QStringLiteral("gate"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_slot);
  _config.emplace(std::move(config));
  // Only a gate made with the welcome already completed shows the timed splash; the timer is
  // not cancelled, it ends with the gate.
  if (_config->welcomeSeen) {
    QTimer::singleShot(splashDelayNow, this, [this] {
      _showSplash = false;
      rebuild();
    });
  } else {
    _showSplash = false;
  }
  rebuild();
}

Gate::~Gate() = default;

std::chrono::milliseconds Gate::splashDelay() { return splashDelayNow; }

void Gate::setSplashDelayForTesting(std::chrono::milliseconds delay) { splashDelayNow = delay; }

void Gate::configure(GateConfig config) {
  _config.emplace(std::move(config));
  rebuild();
}

QWidget* Gate::page() const { return _slot->current(); }

void Gate::rebuild() {
  if (!_config->welcomeSeen) {
    _subscription.reset();
    _slot->set(new WelcomeScreen(_config->i18n, _config->onLang, _config->onStart, _config->onRefresh, _slot));
    return;
  }
  if (_showSplash) {
    _subscription.reset();
    showSplash(_slot, _config->i18n);
    return;
  }
  // Every build that follows the sign-in state takes a new follower, which reports the state
  // anew; until it does, the splash shows and the branch below is built afresh.
  _subscription = tavrel::CloudAuth::instance().authStateChanges();
  tavrel::AuthStateSubscription* subscription = _subscription.get();
  connect(subscription, &tavrel::AuthStateSubscription::stateChanged, this,
          [this](const std::optional<tavrel::CloudUser>& user) { onSignInState(user); });
  // A state that cannot be obtained counts as signed out.
  connect(subscription, &tavrel::AuthStateSubscription::failed, this,
          [this](const tavrel::PlatformException&) { onSignInState(std::nullopt); });
  showSplash(_slot, _config->i18n);
}

void Gate::onSignInState(const std::optional<tavrel::CloudUser>& user) {
  if (!user) {
    if (!_slot->as<LoginScreen>()) _slot->set(new LoginScreen(_config->i18n, _config->onRefresh, _slot));
    return;
  }
  SignupGateConfig config{*user,           _config->i18n,    _config->themeMode,
                          _config->onLang, _config->onTheme, _config->onRefresh};
  // The same account keeps its SignupGate (and its loaded profile); another account gets a new one.
  if (auto* signupGate = _slot->as<SignupGate>(); signupGate && signupGate->user().uid == user->uid) {
    signupGate->configure(std::move(config));
    return;
  }
  _slot->set(new SignupGate(std::move(config), _slot));
}

SignupGate::SignupGate(SignupGateConfig config, QWidget* parent) : QWidget(parent), _slot(new tavrel::Slot(this)) {
  setObjectName(QStringLiteral("signupGate"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_slot);
  _config.emplace(std::move(config));
  rebuild();
  detach(_load());
}

void SignupGate::configure(SignupGateConfig config) {
  _config.emplace(std::move(config));
  rebuild();
}

QWidget* SignupGate::page() const { return _slot->current(); }

QCoro::Task<> SignupGate::_load() {
  QPointer<SignupGate> self(this);
  const tavrel::CloudUser user = _config->user;
  try {
    UserProfile profile = co_await ProfileStore().load(user);
    if (!self) co_return;
    _profile = std::move(profile);
    _loading = false;
  } catch (const std::exception& error) {
    if (!self) co_return;
    _loadError = failureText(error);
  }
  rebuild();
}

void SignupGate::onDone(const UserProfile& profile) {
  _profile = profile;
  rebuild();
}

void SignupGate::rebuild() {
  const SignupGateConfig& c = *_config;
  if (_loading || !_profile) {
    if (_loadError) {
      if (!_slot->as<LoadFailedPage>()) _slot->set(new LoadFailedPage(c.i18n, *_loadError, c.onRefresh, _slot));
      return;
    }
    showSplash(_slot, c.i18n);
    return;
  }
  if (_profile->hasSignupDetails()) {
    ShellConfig shell{c.user, c.i18n, c.themeMode, c.onLang, c.onTheme, c.onRefresh};
    if (auto* existing = _slot->as<Shell>()) {
      existing->configure(std::move(shell));
    } else {
      _slot->set(new Shell(std::move(shell), _slot));
    }
    return;
  }
  // The details screen reads its profile once, when it is made; later builds keep it.
  if (_slot->as<SignupDetailsScreen>()) return;
  QPointer<SignupGate> self(this);
  _slot->set(new SignupDetailsScreen(
      c.user, c.i18n, *_profile, c.onRefresh,
      [self](const UserProfile& profile) {
        if (self) self->onDone(profile);
      },
      _slot));
}

}  // namespace orvessa
