/*
 * Builds the Products page as a page list holding a title, a lead text and one CategoryCard per
 * catalogue category. Each card has a tappable header and a body of product cards that starts
 * hidden; setOpen shows or hides it. A tap goes through toggle to the configuration's onToggle,
 * and the frame answers through configure. configure rebuilds everything only for a new language;
 * otherwise it just opens the card whose id equals openCategory.
 */
#include "app/main/products_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "app/app_icons.h"
#include "app/catalog.h"
#include "app/layout.h"
#include "app/main/home_tab.h"
#include "app/main/palette.h"
#include "tavrel/ui/controls/card.h"
#include "tavrel/ui/controls/page_list.h"
#include "tavrel/ui/controls/section_header.h"
#include "tavrel/ui/controls/separator.h"

namespace orvessa {
namespace {

// Gaps after the title and after each card, the header's margin and padding, the side indent of
// the rules between products, and the opacities of the full rule and the inset rules.
constexpr int kLeadGap = 6;
constexpr int kCardGap = 12;
constexpr int kHeaderMargin = 4;
constexpr QMargins kHeaderPadding(12, 12, 12, 12);
constexpr int kSeparatorIndent = 16;
constexpr qreal kFullSeparatorOpacity = 0.5;
constexpr qreal kInsetSeparatorOpacity = 0.4;

}  // namespace

// One category: its header, and while open its products.
class ProductsTab::CategoryCard : public QWidget {
 public:
  // onTap moves into the header's HoverFill; onRequest is handed to every ProductCard in the body.
  CategoryCard(const I18n& i18n, const Category& category, int iconSize, std::function<void()> onTap,
               const std::function<void(const QString&)>& onRequest, QWidget* parent)
      : QWidget(parent), _id(category.id) {
    setObjectName(QStringLiteral("category-") + category.id);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    tavrel::Card* card = outlinedCard(this);
    outer->addWidget(card);

    // The subtitle is the category subtitle, a middle dot, then the translated product count. The
    // header's accessible description below reads it back from the label.
    _section = new tavrel::SectionHeader(i18n.catTitle(category.id), i18n.catSub(category.id) + QStringLiteral(" · ") +
                                                                         i18n.productsCount(category.products.size()));
    _section->setLeading(new AppIcon(iconFor(category.id), std::nullopt, iconSize));
    _section->setChevronColor(QColor::fromRgba(brand::kBrand));
    _header = new HoverFill(_section, std::move(onTap), false, kHeaderPadding, card);
    _header->setObjectName(QStringLiteral("header-") + category.id);
    _header->setAccessibleName(i18n.catTitle(category.id));
    _header->setAccessibleDescription(_section->subtitleLabel()->text());
    auto* headerBox = new QVBoxLayout();
    headerBox->setContentsMargins(kHeaderMargin, kHeaderMargin, kHeaderMargin, kHeaderMargin);
    headerBox->addWidget(_header);
    card->column()->addLayout(headerBox);

    _body = new QWidget(card);
    _body->setObjectName(QStringLiteral("products-") + category.id);
    auto* body = new QVBoxLayout(_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(new tavrel::Separator(kFullSeparatorOpacity, 0, 0, Qt::Horizontal, _body));
    // first limits inset rules to the gaps between products: three products get two of them, after
    // the single full rule under the header.
    bool first = true;
    for (const Product& product : category.products) {
      if (!first) {
        body->addWidget(
            new tavrel::Separator(kInsetSeparatorOpacity, kSeparatorIndent, kSeparatorIndent, Qt::Horizontal, _body));
      }
      first = false;
      body->addWidget(new ProductCard(i18n, product, onRequest, _body));
    }
    _body->hide();
    card->column()->addWidget(_body);
  }

  const QString& id() const { return _id; }
  HoverFill* header() const { return _header; }
  QWidget* body() const { return _body; }

  // Keeps the header's selected look, the chevron and the body's visibility in step.
  void setOpen(bool open) {
    _header->setSelected(open);
    _section->setExpanded(open);
    _body->setVisible(open);
  }

 private:
  QString _id;
  tavrel::SectionHeader* _section;
  HoverFill* _header;
  QWidget* _body;
};

// "bookkeeping" maps to "book"; "tax", "reports" and "advisory" are their own icon names; any
// other id, even an empty one, gets "products".
QString ProductsTab::iconFor(const QString& categoryId) {
  if (categoryId == QLatin1String("bookkeeping")) return QStringLiteral("book");
  if (categoryId == QLatin1String("tax") || categoryId == QLatin1String("reports") ||
      categoryId == QLatin1String("advisory")) {
    return categoryId;
  }
  return QStringLiteral("products");
}

// _config is set first because rebuild() reads it.
ProductsTab::ProductsTab(Config config, QWidget* parent) : ListPage(QStringLiteral("productsTab"), parent) {
  _config.emplace(std::move(config));
  rebuild();
}

void ProductsTab::configure(Config config) {
  // The languages are compared before the old configuration is replaced. Only a language change
  // rebuilds, because the texts are fixed into the widgets.
  const bool sameTexts = config.i18n.lang == _config->i18n.lang;
  _config.emplace(std::move(config));
  if (!sameTexts) {
    rebuild();
    return;
  }
  // An empty openCategory, or one matching no id, leaves every card closed.
  for (CategoryCard* card : std::as_const(_cards)) card->setOpen(_config->openCategory == card->id());
}

void ProductsTab::toggle(const QString& categoryId) {
  // Read the callback now: the frame hands a new one with each configuration.
  const auto onToggle = _config->onToggle;
  if (onToggle) onToggle(categoryId);
}

// A linear search by id; an unknown id gives null.
HoverFill* ProductsTab::header(const QString& categoryId) const {
  for (CategoryCard* card : _cards) {
    if (card->id() == categoryId) return card->header();
  }
  return nullptr;
}

QList<ProductCard*> ProductsTab::visibleProductCards() const {
  QList<ProductCard*> shown;
  for (CategoryCard* card : _cards) {
    // isHidden is true only for an explicitly hidden body, so an open card counts even while the
    // page itself is not shown.
    if (card->body()->isHidden()) continue;
    shown << card->body()->findChildren<ProductCard*>();
  }
  return shown;
}

void ProductsTab::rebuild() {
  const Config& c = *_config;
  // _cards is emptied along with the list, so header() and visibleProductCards() walk only the
  // cards built below.
  _list->clear();
  _cards.clear();
  QWidget* column = _list->columnWidget();
  auto* title = pageText(c.i18n.t(QStringLiteral("products")), kPageTitlePixels, QFont::Bold, column);
  title->setObjectName(QStringLiteral("productsTitle"));
  _list->addWidget(title);
  _list->addSpacing(kLeadGap);
  auto* lead = hintText(c.i18n.t(QStringLiteral("productsLead")), 0, column);
  lead->setObjectName(QStringLiteral("productsLead"));
  _list->addWidget(lead);
  // Only this gap follows the view width; the others are fixed.
  _list->addSpacing(_measures.sectionGap);
  for (const Category& category : categories) {
    // The id is captured by value so that each header reports its own category. _config is read at
    // the tap, because configure replaces it without a rebuild when the language stays.
    auto* card = new CategoryCard(
        c.i18n, category, _measures.tileIcon, [this, id = category.id] { toggle(id); },
        [this](const QString& name) {
          // The callback of the configuration current at the tap.
          const auto onRequest = _config->onRequest;
          if (onRequest) onRequest(name);
        },
        column);
    // The configured open state is applied at build, so a rebuild for a new language keeps the
    // same card open.
    card->setOpen(c.openCategory == category.id);
    _cards << card;
    _list->addWidget(card);
    // A gap follows every card, the last one included.
    _list->addSpacing(kCardGap);
  }
}

}  // namespace orvessa
