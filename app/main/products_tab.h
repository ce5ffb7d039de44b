#pragma once
// The Products page: the catalogue's categories as cards that open one at a time. Stateless: the
// open category is the main frame's, handed in with each configuration.

#include <QWidget>
#include <functional>
#include <optional>

#include "app/i18n.h"
#include "app/main/page_parts.h"

namespace tavrel {
class PageList;
}

namespace orvessa {

class HoverFill;
class ProductCard;

class ProductsTab : public ListPage {
  Q_OBJECT

 public:
  struct Config {
    I18n i18n;
    std::optional<QString> openCategory;
    std::function<void(const QString&)> onToggle;
    std::function<void(const QString&)> onRequest;
  };

  // The icon of a category id ("products" for an id it does not know).
  static QString iconFor(const QString& categoryId);

  explicit ProductsTab(Config config, QWidget* parent = nullptr);

  // The configuration-change step: the cards stay and open or close as the configuration says,
  // so the scroll position, the focus and the hover state of a header survive.
  void configure(Config config);
  const Config& config() const { return *_config; }

  // The tappable header of a category's card, or null.
  HoverFill* header(const QString& categoryId) const;
  // The product cards shown now, top to bottom.
  QList<ProductCard*> visibleProductCards() const;

 private:
  class CategoryCard;
  void rebuild() override;
  void toggle(const QString& categoryId);

  std::optional<Config> _config;
  QList<CategoryCard*> _cards;
};

}  // namespace orvessa
