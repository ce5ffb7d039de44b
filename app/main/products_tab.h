#pragma once
// STUB until the customer pages branch lands.
#include <QLabel>
#include <functional>
#include <optional>
#include "app/i18n.h"
namespace orvessa {
class ProductsTab : public QLabel {
  Q_OBJECT
 public:
  struct Config { I18n i18n; std::optional<QString> openCategory; std::function<void(const QString&)> onToggle; std::function<void(const QString&)> onRequest; };
  explicit ProductsTab(Config c, QWidget* parent = nullptr) : QLabel(QStringLiteral("products"), parent), config(std::move(c)) { setObjectName(QStringLiteral("productsTab")); }
  void configure(Config c) { config.emplace(std::move(c)); }
  std::optional<Config> config;
};
}  // namespace orvessa
