// The Home and Products pages on real widgets: what they show in each language and theme, the
// update notice, the requests, one category open at a time, and their following of the view.

#include <QAbstractButton>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "app/app_icons.h"
#include "app/catalog.h"
#include "app/layout.h"
#include "app/main/home_tab.h"
#include "app/main/palette.h"
#include "app/main/products_tab.h"
#include "support/posted.h"
#include "tavrel/ui/controls/page_list.h"
#include "tavrel/ui/controls/section_header.h"
#include "tavrel/ui/theme/theme.h"

using namespace orvessa;
using namespace Qt::StringLiterals;

namespace {

// A themed, directed window with the frame's page box, as the main frame shows a page.
struct Window {
  // dark picks which of the two seeded themes the controller starts in. lang only sets the layout
  // direction here; each page gets its own I18n.
  Window(const QString& lang, QSize size, bool dark = false) {
    const I18n i18n(lang);
    // Set on the window before any page is added, so every page hosted later inherits the
    // direction.
    window.setLayoutDirection(i18n.isRtl() ? Qt::RightToLeft : Qt::LeftToRight);
    auto* controller = new tavrel::ThemeController(&window);
    // Both themes come from the same brand seed and differ only in the dark flag and background. A
    // test that switches dark therefore sees only the theme-driven colours change.
    controller->setThemes(tavrel::Theme::fromSeed(brand::kBrand, false, brand::kLightBackground),
                          tavrel::Theme::fromSeed(brand::kBrand, true, brand::kDarkBackground),
                          dark ? tavrel::ThemeMode::dark : tavrel::ThemeMode::light);
    layout = new QVBoxLayout(&window);
    // Zero margins let the page box fill the window, so a window resize maps straight onto the
    // page's width.
    layout->setContentsMargins(0, 0, 0, 0);
    window.resize(size);
  }
  void host(QWidget* page) {
    // The wrapped page, not the bare one, goes into the layout, so the tests measure the page
    // inside that box.
    layout->addWidget(AppLayout::page(page, &window));
    window.show();
    // Callers read geometry and click by position right after this, which needs the window
    // exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
  }
  QWidget window;
  QVBoxLayout* layout;
};

// The frame's side of the Products page: it keeps the open category and hands each change back
// as a new configuration, at once, from inside the tap.
struct ProductsFrame {
  // The default 1280 wide is past the 900 where the wide layout starts; callers pass a narrower
  // size when the narrow layout matters.
  ProductsFrame(const QString& lang, QSize size = QSize(1280, 720)) : window(lang, size), i18n(lang) {
    // Built with no category open, before any tap.
    tab = new ProductsTab(config());
    window.host(tab);
  }
  ProductsTab::Config config() {
    return ProductsTab::Config{i18n, open,
                               [this](const QString& id) {
                                 // Every tap is logged, closing ones included, so a test can check
                                 // the order of toggles.
                                 toggles << id;
                                 // A tap on the open id closes it and any other id replaces it, so
                                 // at most one category is ever open.
                                 open = open == id ? std::nullopt : std::optional(id);
                                 // The tab is reconfigured synchronously from inside its own click
                                 // callback. The headers must come through this as the same
                                 // widgets.
                                 tab->configure(config());
                               },
                               [this](const QString& name) { requests << name; }};
  }
  // Records a failure and skips the click when the tab has no header with that id.
  void tap(const QString& id) {
    HoverFill* header = tab->header(id);
    QVERIFY(header != nullptr);
    QTest::mouseClick(header, Qt::LeftButton, Qt::NoModifier, header->rect().center());
  }
  // Keeps only the cards that isVisible reports true for, on top of what visibleProductCards
  // returns, in card order.
  QStringList shownProducts() const {
    QStringList ids;
    for (ProductCard* card : tab->visibleProductCards()) {
      if (card->isVisible()) ids << card->productId();
    }
    return ids;
  }

  Window window;
  I18n i18n;
  std::optional<QString> open;
  QStringList toggles;
  QStringList requests;
  ProductsTab* tab = nullptr;
};

// Reads one label per card, chosen by a member-function pointer, so the same helper collects names
// or prices. The card order is kept.
QStringList texts(const QList<ProductCard*>& cards, QLabel* (ProductCard::*label)() const) {
  QStringList all;
  for (ProductCard* card : cards) all << (card->*label)()->text();
  return all;
}

}  // namespace

class TestCatalogPages : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void homeShowsTheNoticeFirstOnlyWhenAnUpdateIsKnown();
  void homeFeaturesTheBookkeepingProducts_data();
  void homeFeaturesTheBookkeepingProducts();
  void homeKeepsItsScrollPositionOnANewConfiguration();
  void pagesFollowTheViewWidth_data();
  void pagesFollowTheViewWidth();
  void oneCategoryOpensAtATime();
  void categoryHeaders_data();
  void categoryHeaders();
  void requestPassesTheShownName_data();
  void requestPassesTheShownName();
  void priceIsTheSameTextInEveryLanguage();
  void priceColourFollowsTheTheme_data();
  void priceColourFollowsTheTheme();
  void iconOfACategory_data();
  void iconOfACategory();
};

void TestCatalogPages::homeShowsTheNoticeFirstOnlyWhenAnUpdateIsKnown() {
  Window window(u"en"_s, QSize(1280, 720));
  int updates = 0;
  // The third field says whether an update is known. The fourth runs when Update is pressed and
  // here only counts presses.
  auto* home = new HomeTab(HomeTab::Config{I18n(u"en"_s), {}, false, [&] { ++updates; }});
  window.host(home);
  // Walks the list's column for the first item that is a widget, skipping items with no widget
  // such as spacers.
  const auto firstItem = [&] {
    QWidget* first = nullptr;
    for (int i = 0; i < home->list()->column()->count() && !first; ++i) {
      QWidget* widget = home->list()->column()->itemAt(i)->widget();
      if (widget) first = widget;
    }
    return first;
  };
  // With no update known there is no banner at all, not merely a hidden one, and the hero card
  // leads.
  QVERIFY(home->banner() == nullptr);
  QCOMPARE(firstItem()->objectName(), u"heroCard"_s);

  home->configure(HomeTab::Config{I18n(u"en"_s), {}, true, [&] { ++updates; }});
  QVERIFY(home->banner() != nullptr);
  // Turning the flag on puts the banner ahead of the hero card.
  QCOMPARE(firstItem(), home->banner());
  QCOMPARE(home->banner()->findChild<QLabel*>(u"updateBannerText"_s)->text(),
           u"A new version of the app is available"_s);
  QAbstractButton* update = home->banner()->updateButton();
  QCOMPARE(update->text(), u"Update"_s);
  QVERIFY(update->isEnabled());
  QTest::mouseClick(update, Qt::LeftButton);
  QCOMPARE(updates, 1);

  // Clearing the flag removes the banner again and the hero leads once more. The empty callback is
  // never reached, because no Update button exists.
  home->configure(HomeTab::Config{I18n(u"en"_s), {}, false, {}});
  QVERIFY(home->banner() == nullptr);
  QCOMPARE(firstItem()->objectName(), u"heroCard"_s);
}

void TestCatalogPages::homeFeaturesTheBookkeepingProducts_data() {
  QTest::addColumn<QString>("lang");
  QTest::addColumn<QStringList>("names");
  QTest::addColumn<QString>("title");
  // Only the English hero title is written out. For Arabic and Hebrew it is taken from the same
  // translation key the page uses.
  QTest::addRow("en") << u"en"_s << QStringList{u"Monthly books"_s, u"Bank reconciliation"_s, u"Catch-up pack"_s}
                      << u"Your products, on your phone."_s;
  QTest::addRow("ar") << u"ar"_s << QStringList{u"دفاتر شهرية"_s, u"مطابقة البنوك"_s, u"باقة اللحاق"_s}
                      << I18n(u"ar"_s).t(u"heroTitle"_s);
  QTest::addRow("he") << u"he"_s << QStringList{u"ספרים חודשיים"_s, u"התאמת בנק"_s, u"חבילת השלמה"_s}
                      << I18n(u"he"_s).t(u"heroTitle"_s);
}

void TestCatalogPages::homeFeaturesTheBookkeepingProducts() {
  QFETCH(QString, lang);
  QFETCH(QStringList, names);
  QFETCH(QString, title);
  // A phone-sized window, 420 wide, below the 900 where the wide layout starts.
  Window window(lang, QSize(420, 800));
  auto* home = new HomeTab(HomeTab::Config{I18n(lang), {}, false, {}});
  window.host(home);
  QCOMPARE(texts(home->productCards(), &ProductCard::nameLabel), names);
  QCOMPARE(home->findChild<QLabel*>(u"heroTitle"_s)->text(), title);
  QCOMPARE(home->findChild<QLabel*>(u"featuredTitle"_s)->text(), I18n(lang).t(u"featured"_s));
  // Two separators between three cards in the featured box, none after the last.
  QWidget* box = home->findChild<QWidget*>(u"featuredBox"_s);
  int separators = 0;
  QWidget* last = nullptr;
  // Only direct, non-hidden children count. The one with the greatest y is taken as the last.
  for (QWidget* child : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isHidden()) continue;
    if (child->inherits("tavrel::Separator")) ++separators;
    if (!last || child->y() > last->y()) last = child;
  }
  QCOMPARE(separators, 2);
  // The bottom child must be a card, so no separator trails the list.
  QVERIFY(qobject_cast<ProductCard*>(last) != nullptr);
}

void TestCatalogPages::homeKeepsItsScrollPositionOnANewConfiguration() {
  Window window(u"en"_s, QSize(420, 400));
  auto* home = new HomeTab(HomeTab::Config{I18n(u"en"_s), {}, false, {}});
  window.host(home);
  QScrollBar* bar = home->list()->verticalScrollBar();
  // Waits until the list can scroll past 100, since the content's height is known only after
  // layout.
  QTRY_VERIFY(bar->maximum() > 100);
  bar->setValue(100);
  // The same configuration again. The position is checked only after the three cards are back and
  // deliverPosted has run, so a reset coming later would still be caught.
  home->configure(HomeTab::Config{I18n(u"en"_s), {}, false, {}});
  QTRY_COMPARE(home->productCards().size(), 3);
  QVERIFY(tavrel::testing::deliverPosted());
  QCOMPARE(bar->value(), 100);
}

void TestCatalogPages::pagesFollowTheViewWidth_data() {
  QTest::addColumn<QString>("lang");
  QTest::addRow("en") << u"en"_s;
  QTest::addRow("he") << u"he"_s;
}

void TestCatalogPages::pagesFollowTheViewWidth() {
  QFETCH(QString, lang);
  Window window(lang, QSize(900, 700));
  auto* home = new HomeTab(HomeTab::Config{I18n(lang), {}, false, {}});
  window.host(home);
  // Wide from 900: side insets 28, top 28, bottom 28; the hero's inner spacing 28.
  QCOMPARE(home->list()->margins(), QMargins(28, 28, 28, 28));
  QWidget* hero = home->findChild<QWidget*>(u"heroCard"_s);
  QCOMPARE(hero->layout()->contentsMargins(), QMargins(28, 28, 28, 28));
  // Polled, since the hero's position may settle only after the new margins are laid out.
  QTRY_COMPARE(hero->mapTo(home, QPoint(0, 0)), QPoint(28, 28));

  // One pixel narrower, at once: 16 at the sides, 8 on top, the hero's inner spacing 22.
  window.window.resize(899, 700);
  // The bottom inset stays 28 in both layouts; only the sides and the top change.
  QCOMPARE(home->list()->margins(), QMargins(16, 8, 16, 28));
  hero = home->findChild<QWidget*>(u"heroCard"_s);
  QCOMPARE(hero->layout()->contentsMargins(), QMargins(22, 22, 22, 22));
  QTRY_COMPARE(hero->mapTo(home, QPoint(0, 0)), QPoint(16, 8));
  // The hero spans the width less the two 16-pixel sides and less the vertical scroll bar when it
  // shows. For a home 899 wide with the bar hidden, that is 899 - 32 = 867.
  QCOMPARE(hero->width(),
           home->width() - 32 -
               (home->list()->verticalScrollBar()->isVisible() ? home->list()->verticalScrollBar()->width() : 0));
}

void TestCatalogPages::oneCategoryOpensAtATime() {
  ProductsFrame frame(u"en"_s);
  // No category is open at the start, so no product card is shown.
  QCOMPARE(frame.shownProducts(), QStringList());
  frame.tap(u"bookkeeping"_s);
  // The frame's own state, set by the tab's callback, holds the open id.
  QCOMPARE(frame.open, std::optional(u"bookkeeping"_s));
  QCOMPARE(frame.shownProducts(), (QStringList{u"bk-1"_s, u"bk-2"_s, u"bk-3"_s}));
  QVERIFY(frame.tab->header(u"bookkeeping"_s)->selected());

  // Opening another closes the first.
  HoverFill* taxHeader = frame.tab->header(u"tax"_s);
  frame.tap(u"tax"_s);
  QCOMPARE(frame.shownProducts(), (QStringList{u"tx-1"_s, u"tx-2"_s}));
  QVERIFY(!frame.tab->header(u"bookkeeping"_s)->selected());
  QVERIFY(frame.tab->header(u"tax"_s)->selected());
  // The headers stay the same widgets, so the one under the mouse keeps its hover tint.
  QCOMPARE(frame.tab->header(u"tax"_s), taxHeader);
  QVERIFY(taxHeader->findChild<tavrel::SectionHeader*>()->isExpanded());

  // A second tap on the open one closes it: none is open.
  frame.tap(u"tax"_s);
  QCOMPARE(frame.open, std::nullopt);
  QCOMPARE(frame.shownProducts(), QStringList());
  QVERIFY(!taxHeader->findChild<tavrel::SectionHeader*>()->isExpanded());
  // The log holds every tap, including the one that closed tax.
  QCOMPARE(frame.toggles, (QStringList{u"bookkeeping"_s, u"tax"_s, u"tax"_s}));

  // The keyboard taps a header as the mouse does.
  taxHeader->setFocus();
  QTest::keyClick(taxHeader, Qt::Key_Space);
  QCOMPARE(frame.shownProducts(), (QStringList{u"tx-1"_s, u"tx-2"_s}));
}

void TestCatalogPages::categoryHeaders_data() {
  QTest::addColumn<QString>("lang");
  QTest::addColumn<QString>("id");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("line");
  QTest::addRow("en bookkeeping") << u"en"_s << u"bookkeeping"_s << u"Bookkeeping"_s
                                  << u"Monthly books and clean ledgers · 3 products"_s;
  QTest::addRow("en advisory") << u"en"_s << u"advisory"_s << u"Advisory"_s
                               << u"Short reviews before big decisions · 2 products"_s;
  QTest::addRow("ar tax") << u"ar"_s << u"tax"_s << u"الضرائب"_s << u"تقديمات وأعمال موسمية · 2 منتجات"_s;
  QTest::addRow("he reports") << u"he"_s << u"reports"_s << u"דוחות"_s << u"מספרים שאפשר לקרוא · 2 מוצרים"_s;
}

void TestCatalogPages::categoryHeaders() {
  QFETCH(QString, lang);
  QFETCH(QString, id);
  QFETCH(QString, title);
  QFETCH(QString, line);
  ProductsFrame frame(lang);
  // The section header is a child of the HoverFill header for that id.
  auto* section = frame.tab->header(id)->findChild<tavrel::SectionHeader*>();
  QCOMPARE(section->titleLabel()->text(), title);
  QCOMPARE(section->subtitleLabel()->text(), line);
  // The same fixed colour the price label has in the light theme.
  QCOMPARE(section->chevronColor(), QColor::fromRgba(0xFF12352F));
  QCOMPARE(frame.tab->findChild<QLabel*>(u"productsTitle"_s)->text(), I18n(lang).t(u"products"_s));
  QCOMPARE(frame.tab->findChild<QLabel*>(u"productsLead"_s)->text(), I18n(lang).t(u"productsLead"_s));
  // Bookkeeping, tax, reports and advisory, top to bottom.
  int previous = -1;
  for (const Category& category : categories) {
    const int y = frame.tab->header(category.id)->mapTo(frame.tab, QPoint()).y();
    QVERIFY(y > previous);
    previous = y;
  }
}

void TestCatalogPages::requestPassesTheShownName_data() {
  QTest::addColumn<QString>("lang");
  QTest::addColumn<QString>("name");
  QTest::addRow("en") << u"en"_s << u"Monthly books"_s;
  QTest::addRow("ar") << u"ar"_s << u"دفاتر شهرية"_s;
  QTest::addRow("he") << u"he"_s << u"ספרים חודשיים"_s;
}

void TestCatalogPages::requestPassesTheShownName() {
  QFETCH(QString, lang);
  QFETCH(QString, name);
  // From the Products page...
  ProductsFrame frame(lang);
  frame.tap(u"bookkeeping"_s);
  // Bookkeeping's first card shows the same name that leads the Home page.
  ProductCard* card = frame.tab->visibleProductCards().first();
  QCOMPARE(card->nameLabel()->text(), name);
  QCOMPARE(card->requestButton()->text(), I18n(lang).t(u"requestService"_s));
  QTest::mouseClick(card->requestButton(), Qt::LeftButton);
  QCOMPARE(frame.requests, QStringList{name});

  // ...and from the Home page.
  Window window(lang, QSize(1280, 720));
  QStringList requests;
  // The second Config field takes the request callback. Each press passes the product name as
  // shown on the card.
  auto* home = new HomeTab(HomeTab::Config{I18n(lang), [&](const QString& n) { requests << n; }, false, {}});
  window.host(home);
  QTest::mouseClick(home->productCards().first()->requestButton(), Qt::LeftButton);
  QCOMPARE(requests, QStringList{name});
  QVERIFY(home->productCards().first()->requestButton()->height() >= 36);
}

void TestCatalogPages::priceIsTheSameTextInEveryLanguage() {
  QList<QStringList> prices;
  // Every category is opened in turn. Opening one closes the previous one, so each read picks up
  // only that category's cards.
  for (const QString& lang : {u"en"_s, u"ar"_s, u"he"_s}) {
    ProductsFrame frame(lang);
    QStringList shown;
    for (const Category& category : categories) {
      frame.tap(category.id);
      shown << texts(frame.tab->visibleProductCards(), &ProductCard::priceLabel);
    }
    prices << shown;
  }
  // Nine prices, 3 for bookkeeping and 2 for each of the other three categories, in category
  // order. The same strings must appear in every language, so price text is neither translated nor
  // localised.
  const QStringList expected{u"From ₪350"_s, u"From ₪180"_s, u"From ₪600"_s, u"From ₪500"_s, u"From ₪250"_s,
                             u"From ₪200"_s, u"From ₪200"_s, u"From ₪150"_s, u"From ₪150"_s};
  QCOMPARE(prices[0], expected);
  QCOMPARE(prices[1], expected);
  QCOMPARE(prices[2], expected);
}

void TestCatalogPages::priceColourFollowsTheTheme_data() {
  QTest::addColumn<bool>("dark");
  QTest::addColumn<QColor>("colour");
  QTest::addRow("light") << false << QColor::fromRgba(0xFF12352F);
  QTest::addRow("dark") << true << QColor(Qt::white);
}

void TestCatalogPages::priceColourFollowsTheTheme() {
  QFETCH(bool, dark);
  QFETCH(QColor, colour);
  Window window(u"en"_s, QSize(1280, 720), dark);
  auto* home = new HomeTab(HomeTab::Config{I18n(u"en"_s), {}, false, {}});
  window.host(home);
  QLabel* price = home->productCards().first()->priceLabel();
  // Read from the label's palette at its own foreground role, which is where the theme's colour
  // lands.
  QCOMPARE(price->palette().color(price->foregroundRole()), colour);
  // In both themes the price is set at DemiBold.
  QCOMPARE(price->font().weight(), QFont::DemiBold);
}

void TestCatalogPages::iconOfACategory_data() {
  QTest::addColumn<QString>("id");
  QTest::addColumn<QString>("icon");
  QTest::addRow("bookkeeping") << u"bookkeeping"_s << u"book"_s;
  QTest::addRow("tax") << u"tax"_s << u"tax"_s;
  QTest::addRow("reports") << u"reports"_s << u"reports"_s;
  QTest::addRow("advisory") << u"advisory"_s << u"advisory"_s;
  // An id outside the known categories gets the generic products icon.
  QTest::addRow("unknown") << u"payroll"_s << u"products"_s;
  // Ids match case-sensitively, so "Tax" falls back like an unknown id.
  QTest::addRow("case matters") << u"Tax"_s << u"products"_s;
}

void TestCatalogPages::iconOfACategory() {
  QFETCH(QString, id);
  QFETCH(QString, icon);
  QCOMPARE(ProductsTab::iconFor(id), icon);
  const auto known = std::find_if(categories.begin(), categories.end(), [&](const Category& c) { return c.id == id; });
  // Ids outside the categories list have no header to inspect, so for them only iconFor is
  // checked.
  if (known == categories.end()) return;
  // The header shows it at the tile size, in the brand colour.
  ProductsFrame frame(u"en"_s, QSize(420, 800));
  auto* shown = frame.tab->header(id)->findChild<AppIcon*>();
  QCOMPARE(shown->iconName(), icon);
  // The header tile draws the icon at size 20 and in the same fixed colour as the chevron.
  QCOMPARE(shown->iconSize(), 20.0);
  QCOMPARE(shown->effectiveColor(), QColor::fromRgba(0xFF12352F));
}

QTEST_MAIN(TestCatalogPages)
#include "tst_catalog_pages.moc"
