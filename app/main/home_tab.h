#pragma once
// The Home page: the update notice when a newer version is known, the hero card and the featured
// products; and the product card that the Products page shows too. Stateless: what they show
// follows from their configuration.

#include <QWidget>
#include <functional>
#include <optional>

#include "app/catalog.h"
#include "app/i18n.h"
#include "app/main/page_parts.h"

class QAbstractButton;
class QLabel;

namespace tavrel {
class PageList;
}

class QHBoxLayout;

namespace orvessa {

class ViewWidthWatcher;

// One product: its name, detail line and price text, and the button that requests it by the
// name shown.
class ProductCard : public QWidget {
  Q_OBJECT

 public:
  ProductCard(const I18n& i18n, const Product& product, std::function<void(const QString&)> onRequest,
              QWidget* parent = nullptr);

  const QString& productId() const { return _productId; }
  // The name shown, which the request passes on.
  const QString& shownName() const { return _name; }
  QLabel* nameLabel() const { return _nameLabel; }
  QLabel* detailLabel() const { return _detailLabel; }
  QLabel* priceLabel() const { return _priceLabel; }
  QAbstractButton* requestButton() const { return _request; }

 private:
  QString _productId;
  QString _name;
  QLabel* _nameLabel;
  QLabel* _detailLabel;
  QLabel* _priceLabel;
  QAbstractButton* _request;
};

// The notice that a newer version can be downloaded, with its Update button.
class UpdateBanner : public QWidget {
  Q_OBJECT

 public:
  UpdateBanner(const I18n& i18n, std::function<void()> onUpdate, QWidget* parent = nullptr);

  QAbstractButton* updateButton() const { return _update; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  // The row's margins: wider at the text's leading end, whichever side that is.
  void placeRow();

  QAbstractButton* _update;
  QHBoxLayout* _row;
};

class HomeTab : public ListPage {
  Q_OBJECT

 public:
  struct Config {
    I18n i18n;
    std::function<void(const QString&)> onRequest;
    bool updateAvailable = false;
    std::function<void()> onUpdate;
  };

  // The products the Home page features, in catalogue order.
  static const QStringList kFeatured;

  explicit HomeTab(Config config, QWidget* parent = nullptr);

  // The configuration-change step: the content is made again; the scroll position stays.
  void configure(Config config);
  const Config& config() const { return *_config; }

  UpdateBanner* banner() const;
  QList<ProductCard*> productCards() const;

 private:
  void rebuild() override;

  std::optional<Config> _config;
};

}  // namespace orvessa
