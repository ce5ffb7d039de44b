#pragma once
// STUB until the customer pages branch lands.
#include <QLabel>
#include <functional>
#include "app/i18n.h"
namespace orvessa {
class HomeTab : public QLabel {
  Q_OBJECT
 public:
  struct Config { I18n i18n; std::function<void(const QString&)> onRequest; bool updateAvailable = false; std::function<void()> onUpdate; };
  explicit HomeTab(Config c, QWidget* parent = nullptr) : QLabel(QStringLiteral("home"), parent), config(std::move(c)) { setObjectName(QStringLiteral("homeTab")); }
  void configure(Config c) { config.emplace(std::move(c)); }
  std::optional<Config> config;
};
}  // namespace orvessa
