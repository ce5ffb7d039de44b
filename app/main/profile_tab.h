#pragma once
// STUB until the customer pages branch lands.
#include <QLabel>
#include <functional>
#include <memory>
#include "app/i18n.h"
#include "app/profile_store.h"
namespace orvessa {
class ProfileTab : public QLabel {
  Q_OBJECT
 public:
  struct Config { I18n i18n; tavrel::CloudUser user; std::shared_ptr<const UserProfile> profile; bool loading = true; std::function<void(std::shared_ptr<const UserProfile>)> onSaved; };
  explicit ProfileTab(Config c, QWidget* parent = nullptr) : QLabel(QStringLiteral("profile"), parent), config(std::move(c)) { setObjectName(QStringLiteral("profileTab")); }
  void configure(Config c) { config.emplace(std::move(c)); }
  std::optional<Config> config;
};
}  // namespace orvessa
