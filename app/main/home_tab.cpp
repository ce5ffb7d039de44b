/*
 * Builds the Home page's content list from its configuration: an optional update banner, the
 * gradient hero card, a featured title, and one outlined box. The box holds a ProductCard for each
 * catalogue product whose id is in kFeatured, with inset separators between the cards. HomeTab
 * stores its Config, and rebuild clears the list and re-creates every widget from that Config and
 * from the _measures inherited from ListPage, so each configure replaces the whole content.
 * ProductCard fixes the localised name when it is built and hands that name to the request
 * callback. UpdateBanner recomputes its row margins whenever the layout direction changes.
 */
#include "app/main/home_tab.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include "app/layout.h"
#include "app/main/palette.h"
#include "tavrel/ui/controls/buttons.h"
#include "tavrel/ui/controls/card.h"
#include "tavrel/ui/controls/page_list.h"
#include "tavrel/ui/controls/separator.h"

namespace orvessa {
namespace {

constexpr QRgb kHeroStart = brand::kDarkPage;
constexpr QRgb kHeroEnd = 0xFF1D4A3E;
constexpr qreal kHeroRadius = 20;
constexpr int kBannerGap = 12;
constexpr int kTitleGap = 10;
constexpr int kCardPadding = 16;
constexpr int kCardVerticalPadding = 14;
constexpr int kSeparatorIndent = 16;
constexpr qreal kInsetSeparatorOpacity = 0.4;

// The hero card: a rounded box with a horizontal gradient, dark green on the left to a lighter
// green on the right, holding the kicker, the title and the lead.
class HeroCard : public QWidget {
 public:
  HeroCard(const I18n& i18n, bool wide, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("heroCard"));
    auto* column = new QVBoxLayout(this);
    // A wide layout gives more room: padding 28 instead of 22, and a title size of 28 instead of
    // 24.
    const int inner = wide ? 28 : 22;
    column->setContentsMargins(inner, inner, inner, inner);
    column->setSpacing(0);
    auto* kicker = pageText(i18n.t(QStringLiteral("homeKicker")), 13, QFont::DemiBold, this, brand::whiteAt(0.7));
    kicker->setObjectName(QStringLiteral("heroKicker"));
    column->addWidget(kicker);
    column->addSpacing(8);
    auto* title = pageText(i18n.t(QStringLiteral("heroTitle")), wide ? 28 : 24, QFont::Bold, this, QColor(Qt::white));
    title->setObjectName(QStringLiteral("heroTitle"));
    column->addWidget(title);
    column->addSpacing(8);
    auto* lead = pageText(i18n.t(QStringLiteral("heroLead")), 15, QFont::Normal, this, brand::whiteAt(0.7));
    lead->setObjectName(QStringLiteral("heroLead"));
    column->addWidget(lead);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Left to right in every language: the gradient is part of the picture, not of the reading order.
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, QColor::fromRgba(kHeroStart));
    gradient.setColorAt(1, QColor::fromRgba(kHeroEnd));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    // Only the background is painted here. The kicker, title and lead are child widgets drawn over
    // it.
    p.drawRoundedRect(QRectF(rect()), kHeroRadius, kHeroRadius);
  }
};

}  // namespace

// Only membership counts. Cards appear in the order the catalogue loop in rebuild meets them, so
// reordering this list does not reorder the page.
const QStringList HomeTab::kFeatured = {QStringLiteral("bk-1"), QStringLiteral("bk-2"), QStringLiteral("bk-3")};

ProductCard::ProductCard(const I18n& i18n, const Product& product, std::function<void(const QString&)> onRequest,
                         QWidget* parent)
    : QWidget(parent), _productId(product.id), _name(i18n.itemName(product.id)) {
  setObjectName(QStringLiteral("product-") + product.id);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kCardPadding, kCardVerticalPadding, kCardPadding, kCardVerticalPadding);
  row->setSpacing(12);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(3);
  _nameLabel = pageText(_name, 15, QFont::Bold, this);
  _nameLabel->setObjectName(QStringLiteral("productName"));
  _detailLabel = hintText(i18n.itemDetail(product.id), 13, this);
  _detailLabel->setObjectName(QStringLiteral("productDetail"));
  _priceLabel = pageText(product.price, 14, QFont::DemiBold, this);
  _priceLabel->setObjectName(QStringLiteral("productPrice"));
  // The price colour is chosen by brightness: white on a dark scheme, the brand colour otherwise.
  followBrightness(_priceLabel, [label = _priceLabel](bool dark) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, dark ? QColor(Qt::white) : QColor::fromRgba(brand::kBrand));
    label->setPalette(p);
  });
  texts->addWidget(_nameLabel);
  texts->addWidget(_detailLabel);
  texts->addSpacing(3);
  texts->addWidget(_priceLabel);
  row->addLayout(texts, 1);

  auto* request = brandButton(i18n.t(QStringLiteral("requestService")), this);
  request->setObjectName(QStringLiteral("requestService"));
  tavrel::ButtonLook look = request->look();
  look.labelWeight = QFont::DemiBold;
  look.minHeight = 36;
  look.horizontalPadding = 16;
  request->setLook(look);
  _request = request;
  // The name as this card shows it, so the message names the service in the current language.
  connect(request, &QAbstractButton::clicked, this, [onRequest = std::move(onRequest), name = _name] {
    if (onRequest) onRequest(name);
  });
  row->addWidget(request, 0, Qt::AlignVCenter);
}

UpdateBanner::UpdateBanner(const I18n& i18n, std::function<void()> onUpdate, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("updateBanner"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  tavrel::Card* card = outlinedCard(this);
  outer->addWidget(card);
  auto* row = new QHBoxLayout();
  _row = row;
  // Margins are set before any item is added. changeEvent re-applies them when the layout
  // direction flips.
  placeRow();
  row->setSpacing(12);
  auto* text = pageText(i18n.t(QStringLiteral("updateBanner")), 0, QFont::DemiBold, card);
  text->setObjectName(QStringLiteral("updateBannerText"));
  row->addWidget(text, 1);
  auto* update = brandButton(i18n.t(QStringLiteral("updateAction")), card);
  update->setObjectName(QStringLiteral("updateAction"));
  tavrel::ButtonLook look = update->look();
  look.minHeight = 36;
  look.horizontalPadding = 16;
  update->setLook(look);
  connect(update, &QAbstractButton::clicked, this, [onUpdate = std::move(onUpdate)] {
    if (onUpdate) onUpdate();
  });
  _update = update;
  row->addWidget(update, 0, Qt::AlignVCenter);
  card->column()->addLayout(row);
}

void UpdateBanner::placeRow() {
  // Box layouts mirror their items but not their margins.
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // Left to right gives margins of 16 on the left and 12 on the right. Right to left gives 12 and
  // 16, so the wider margin always sits at the text's leading end.
  _row->setContentsMargins(rtl ? 12 : kCardPadding, 12, rtl ? kCardPadding : 12, 12);
}

void UpdateBanner::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) placeRow();
}

HomeTab::HomeTab(Config config, QWidget* parent) : ListPage(QStringLiteral("homeTab"), parent) {
  // The optional is re-emplaced rather than assigned, so Config needs no assignment operator.
  // rebuild reads only the new value.
  _config.emplace(std::move(config));
  rebuild();
}

void HomeTab::configure(Config config) {
  _config.emplace(std::move(config));
  rebuild();
}

// Both accessors search recursively under the list widget, so they find only what the latest
// rebuild placed there.
UpdateBanner* HomeTab::banner() const { return _list->findChild<UpdateBanner*>(); }

QList<ProductCard*> HomeTab::productCards() const { return _list->findChildren<ProductCard*>(); }

void HomeTab::rebuild() {
  const Config& c = *_config;
  // Everything is removed and made again, so a change such as updateAvailable becoming false drops
  // the banner without special handling.
  _list->clear();
  QWidget* column = _list->columnWidget();
  if (c.updateAvailable) {
    _list->addWidget(new UpdateBanner(c.i18n, c.onUpdate, column));
    _list->addSpacing(kBannerGap);
  }
  _list->addWidget(new HeroCard(c.i18n, _measures.wide, column));
  _list->addSpacing(_measures.sectionGap);
  auto* featured = pageText(c.i18n.t(QStringLiteral("featured")), 18, QFont::Bold, column);
  featured->setObjectName(QStringLiteral("featuredTitle"));
  _list->addWidget(featured);
  _list->addSpacing(kTitleGap);

  tavrel::Card* box = outlinedCard(column);
  box->setObjectName(QStringLiteral("featuredBox"));
  // Separators go only between cards, so n featured products give n − 1 separators. For three
  // products the box holds card, separator, card, separator, card.
  bool first = true;
  for (const Category& category : categories) {
    for (const Product& product : category.products) {
      if (!kFeatured.contains(product.id)) continue;
      if (!first) {
        box->column()->addWidget(
            new tavrel::Separator(kInsetSeparatorOpacity, kSeparatorIndent, kSeparatorIndent, Qt::Horizontal, box));
      }
      first = false;
      // Each card gets its own copy of the onRequest callback.
      box->column()->addWidget(new ProductCard(c.i18n, product, c.onRequest, box));
    }
  }
  // The box is added even when no catalogue product is featured; it is then empty.
  _list->addWidget(box);
}

}  // namespace orvessa
