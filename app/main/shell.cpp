/*
 * Hosts the main pages in a frame that switches between a wide layout, with a side navigation
 * panel and a separator, and a narrow layout, with an app bar and a bottom tab bar. _index chooses
 * the page. The select, toggleCategory, _onUpdateFlag, configure and profile-load steps each
 * change state and then call rebuild, which sets visibility and the navigation highlight and shows
 * the page through showPage. showPage reconfigures the current page when it has the same type and
 * otherwise creates a new one in the slot. Page callbacks hold a QPointer to the frame, so they do
 * nothing once the frame is gone.
 */
#include "app/main/shell.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/admin.h"
#include "app/app_icons.h"
#include "app/app_update.h"
#include "app/layout.h"
#include "app/main/admin_dashboard.h"
#include "app/main/async.h"
#include "app/main/failure_text.h"
#include "app/main/home_tab.h"
#include "app/main/page_parts.h"
#include "app/main/palette.h"
#include "app/main/products_tab.h"
#include "app/main/profile_tab.h"
#include "app/main/settings_pane.h"
#include "orvessa_settings.h"
#include "tavrel/engine/app_context.h"
#include "tavrel/services/platform/link_opener.h"
#include "tavrel/ui/controls/app_bar.h"
#include "tavrel/ui/controls/buttons.h"
#include "tavrel/ui/controls/choice_accessible.h"
#include "tavrel/ui/controls/icon_button.h"
#include "tavrel/ui/controls/icons.h"
#include "tavrel/ui/controls/slot.h"
#include "tavrel/ui/navigator/navigator.h"

namespace orvessa {

namespace {

// The side panel is fixed at this width; the page slot takes the rest of the row.
constexpr int kSideNavWidth = 232;
// Duration in milliseconds of the panel's tint fade in retint.
constexpr int kTintMs = 200;
// targetColour picks between this and the dark value according to the theme.
constexpr QRgb kSideNavLight = 0xFFF7FAF8;
constexpr QRgb kSideNavDark = 0xFF152824;
constexpr QRgb kTabIdle = 0xFF9E9E9E;

// icon names the asset and the object-name suffix ("nav-products", "tab-products"), key is the
// translation key, and index is the Shell page.
struct Entry {
  const char* icon;
  const char* key;
  int index;
};
// Order matters: TabBar::setIndex pairs its i-th item with kEntries[i].
constexpr Entry kEntries[] = {{"home", "home", Shell::homePage},
                              {"products", "products", Shell::productsPage},
                              {"profile", "profile", Shell::profilePage}};
// Settings appears only in the side panel; in the narrow layout it is reached through the app
// bar's leading button.
constexpr Entry kSettingsEntry = {"settings", "settings", Shell::settingsPage};

QString text(const I18n& i18n, const char* key) { return i18n.t(QString::fromLatin1(key)); }

bool isDark(const QWidget* widget) { return tavrel::Theme::of(widget).isDark(); }

// The Profile page's stand-in when the frame's profile load failed: the failure's own text and
// Refresh, which starts the frame again with a new load.
QWidget* profileLoadFailed(const QString& error, const I18n& i18n, std::function<void()> onRefresh) {
  auto* page = new QWidget;
  // rebuild compares against this object name so that the failure page is created only once while
  // the error lasts.
  page->setObjectName(QStringLiteral("profileLoadFailed"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(16, 28, 16, 28);
  auto* line = pageText(error, 0, QFont::Normal, page);
  line->setObjectName(QStringLiteral("profileLoadError"));
  line->setWordWrap(true);
  setTextColour(line, QColor::fromRgba(0xFFF44336));
  column->addWidget(line);
  column->addSpacing(12);
  auto* refresh = new tavrel::FilledButton(i18n.t(QStringLiteral("refresh")), page);
  refresh->setObjectName(QStringLiteral("profileLoadRetry"));
  // The page is the connection's context, so the connection ends when the page is deleted.
  QObject::connect(refresh, &QAbstractButton::clicked, page, [onRefresh = std::move(onRefresh)] {
    if (onRefresh) onRefresh();
  });
  column->addWidget(refresh, 0, Qt::AlignLeading);
  column->addStretch(1);
  return page;
}

}  // namespace

namespace {

// One tab of the narrow layout: the icon above its label, 3 apart, with an ink response of
// radius 12.
class TabItem : public QAbstractButton {
  Q_OBJECT

 public:
  TabItem(QString icon, const QString& caption, QWidget* parent) : QAbstractButton(parent), _icon(std::move(icon)) {
    // Checked while its page is shown, which the frame decides; tools read it as a tab.
    tavrel::markAsChoice(this, QAccessible::PageTab);
    // Checkable so that accessibility tools see a checked state; nextCheckState is empty, so only
    // setState changes it.
    setCheckable(true);
    setText(caption);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  // updateGeometry is needed because sizeHint depends on the icon size passed here.
  void setState(bool selected, double iconSize) {
    _selected = selected;
    setChecked(selected);
    _iconSize = iconSize;
    updateGeometry();
    update();
  }
  bool selected() const { return _selected; }
  QColor colour() const { return QColor::fromRgba(_selected ? brand::kBrand : kTabIdle); }
  // Icon, a 3-pixel gap, one caption line and 12 of padding; for example, with a 22 icon and a
  // 14-pixel line the height is 22 + 3 + 14 + 12 = 51.
  QSize sizeHint() const override { return {64, qCeil(_iconSize) + 3 + QFontMetrics(captionFont()).height() + 12}; }

 protected:
  // A tap reports itself; the frame sets the selection.
  void nextCheckState() override {}
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The ink is a translucent copy of the tab colour, at 0.12 alpha while pressed and 0.08 while
    // hovered or focused.
    if (isDown() || underMouse() || hasFocus()) {
      QColor ink = colour();
      ink.setAlphaF(isDown() ? 0.12f : 0.08f);
      p.setPen(Qt::NoPen);
      p.setBrush(ink);
      p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
    const QFontMetrics fm(captionFont());
    const int block = qCeil(_iconSize) + 3 + fm.height();
    // This centres the icon and caption block vertically; for example, a height of 51 and a block
    // of 39 give top = 6.
    const qreal top = (height() - block) / 2.0;
    const qreal dpr = devicePixelRatioF();
    // Rendered at device pixels and drawn into a rectangle in logical units; for example, a 22
    // icon at ratio 2 is rendered 44 pixels wide, which keeps it sharp.
    const QImage image = AppIcon::render(_icon, colour(), qCeil(_iconSize * dpr));
    if (!image.isNull()) {
      p.drawImage(QRectF((width() - _iconSize) / 2, top, _iconSize, _iconSize), image);
    }
    p.setFont(captionFont());
    p.setPen(colour());
    // The caption is elided to the tab width, so a long translation ends in an ellipsis instead of
    // overlapping the neighbouring tab.
    p.drawText(QRectF(0, top + _iconSize + 3, width(), fm.height()), Qt::AlignHCenter | Qt::TextDontClip | Qt::AlignTop,
               fm.elidedText(text(), Qt::ElideRight, width()));
  }

 private:
  // Both sizeHint and paintEvent use this font, so the caption's measured height matches what is
  // drawn; the weight follows the selection.
  QFont captionFont() const {
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(_selected ? QFont::DemiBold : QFont::Medium);
    return f;
  }
  QString _icon;
  bool _selected = false;
  double _iconSize = 22;
};

}  // namespace

// The side navigation of the wide layout: the brand row, the three pages, and at the bottom
// Settings and Refresh. Entries tint themselves through HoverFill.
class Shell::SideNav : public QWidget {
 public:
  SideNav(const I18n& i18n, std::function<void(int)> onSelect, std::function<void()> onRefresh, QWidget* parent)
      : QWidget(parent), _tint(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("sideNav"));
    setFixedWidth(kSideNavWidth);
    _tint->setDuration(kTintMs);
    // The fade only moves _colour; paintEvent fills the panel with it on each repaint.
    connect(_tint, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      _colour = value.value<QColor>();
      update();
    });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 20, 16, 16);
    column->setSpacing(0);

    auto* brand = new QHBoxLayout();
    brand->setSpacing(10);
    // The label's own background stays off; paintEvent draws the rounded brand square behind it.
    auto* tile = new QLabel(QStringLiteral("O"), this);
    tile->setObjectName(QStringLiteral("brandTile"));
    tile->setFixedSize(36, 36);
    tile->setAlignment(Qt::AlignCenter);
    QFont tileFont = tile->font();
    tileFont.setPixelSize(18);
    tileFont.setBold(true);
    tile->setFont(tileFont);
    tile->setAutoFillBackground(false);
    _brandTile = tile;
    brand->addWidget(tile);
    _brandName = pageText(QStringLiteral("Orvessa"), 16, QFont::Bold, this);
    brand->addWidget(_brandName, 1);
    column->addLayout(brand);
    column->addSpacing(28);

    for (const Entry& entry : kEntries) {
      // Every entry except the first (Home) is preceded by a 6-pixel gap.
      if (entry.index != Shell::homePage) column->addSpacing(6);
      column->addWidget(addEntry(i18n, entry, onSelect));
    }
    // The stretch pushes Settings and Refresh to the bottom of the panel.
    column->addStretch(1);
    column->addWidget(addEntry(i18n, kSettingsEntry, onSelect));
    column->addSpacing(6);

    // Refresh: hint-coloured, never selected.
    auto* row = entryRow(QStringLiteral("refresh"), text(i18n, "refresh"), &_refreshIcon, &_refreshLabel);
    _refresh = new HoverFill(row, std::move(onRefresh), false, QMargins(14, 10, 14, 10), this);
    _refresh->setObjectName(QStringLiteral("nav-refresh"));
    _refresh->setAccessibleName(text(i18n, "refresh"));
    column->addWidget(_refresh);
    // This takes the initial tint without a fade; changeEvent retints again once the panel is in
    // the themed tree.
    _colour = targetColour();
  }

  // Colours are read from the current theme on every call, which is why retint calls this to
  // restyle entries after a theme change.
  void setIndex(int index, double iconSize) {
    _index = index;
    const bool dark = isDark(this);
    // The selected colour differs between dark and light themes, while idle entries use the
    // theme's hint colour.
    const QColor selected = QColor::fromRgba(dark ? brand::kLightTint : brand::kBrand);
    const QColor idle = tavrel::Theme::of(this).hint();
    for (Item& item : _items) {
      const bool on = item.index == index;
      item.box->setSelected(on);
      item.icon->setColor(on ? selected : idle);
      item.icon->setIconSize(iconSize);
      QFont f = item.label->font();
      f.setWeight(on ? QFont::DemiBold : QFont::Medium);
      item.label->setFont(f);
      setTextColour(item.label, on ? selected : idle);
    }
    _refreshIcon->setColor(idle);
    _refreshIcon->setIconSize(iconSize);
    setTextColour(_refreshLabel, idle);
    setTextColour(_brandName, tavrel::Theme::of(this).onSurface());
    QPalette tilePalette = _brandTile->palette();
    tilePalette.setColor(QPalette::WindowText, Qt::white);
    _brandTile->setPalette(tilePalette);
  }

  // The panel's tint for the theme in effect; a change while the panel is shown fades over 200 ms.
  void retint(bool animate) {
    const QColor target = targetColour();
    // This returns early only when the panel is already at the target and no fade is running; a
    // running fade is stopped and restarted from the current colour.
    if (target == _colour && _tint->state() != QAbstractAnimation::Running) return;
    _tint->stop();
    if (!animate) {
      _colour = target;
      // The current icon size is read back from the first entry; 20 is the size entryRow gives and
      // is used only when there are no entries.
      setIndex(_index, _items.isEmpty() ? 20 : _items.first().icon->iconSize());
      update();
      return;
    }
    _tint->setStartValue(_colour);
    _tint->setEndValue(target);
    _tint->start();
    setIndex(_index, _items.isEmpty() ? 20 : _items.first().icon->iconSize());
  }

  QColor colour() const { return _colour; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), _colour);
    // The brand tile: a rounded square in the brand colour behind the initial.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(brand::kBrand));
    // The tile is a child of the panel, so its geometry is already in the panel's coordinates.
    p.drawRoundedRect(QRectF(_brandTile->geometry()), 10, 10);
  }

 private:
  struct Item {
    int index;
    HoverFill* box;
    AppIcon* icon;
    QLabel* label;
  };

  QColor targetColour() const { return QColor::fromRgba(isDark(this) ? kSideNavDark : kSideNavLight); }

  // This hands back the created icon and label through the out-parameters so that callers can
  // recolour them later in setIndex.
  QWidget* entryRow(const QString& icon, const QString& caption, AppIcon** iconOut, QLabel** labelOut) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    *iconOut = new AppIcon(icon, std::nullopt, 20, row);
    layout->addWidget(*iconOut);
    *labelOut = pageText(caption, 0, QFont::Normal, row);
    layout->addWidget(*labelOut, 1);
    return row;
  }

  HoverFill* addEntry(const I18n& i18n, const Entry& entry, const std::function<void(int)>& onSelect) {
    AppIcon* icon = nullptr;
    QLabel* caption = nullptr;
    QWidget* row = entryRow(QString::fromLatin1(entry.icon), text(i18n, entry.key), &icon, &caption);
    const int index = entry.index;
    auto* box = new HoverFill(
        row, [onSelect, index] { onSelect(index); }, false, QMargins(14, 10, 14, 10), this);
    box->setObjectName(QStringLiteral("nav-") + QString::fromLatin1(entry.icon));
    box->setAccessibleName(text(i18n, entry.key));
    _items.append({index, box, icon, caption});
    return box;
  }

  QList<Item> _items;
  HoverFill* _refresh = nullptr;
  AppIcon* _refreshIcon = nullptr;
  QLabel* _refreshLabel = nullptr;
  QLabel* _brandTile = nullptr;
  QLabel* _brandName = nullptr;
  // -1 until the first setIndex, so no entry counts as selected before then.
  int _index = -1;
  QColor _colour;
  QVariantAnimation* _tint;
};

// The bottom tab bar of the narrow layout: Home, Products and Profile, equally wide.
class Shell::TabBar : public QWidget {
 public:
  TabBar(const I18n& i18n, std::function<void(int)> onSelect, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tabBar"));
    // The theme's surface colour, which the palette carries through a theme change.
    setAutoFillBackground(true);
    // With autofill on, the Base role fills the bar, and that role follows palette changes.
    setBackgroundRole(QPalette::Base);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(4);
    for (const Entry& entry : kEntries) {
      auto* item = new TabItem(QString::fromLatin1(entry.icon), text(i18n, entry.key), this);
      item->setObjectName(QStringLiteral("tab-") + QString::fromLatin1(entry.icon));
      const int index = entry.index;
      connect(item, &QAbstractButton::clicked, this, [onSelect, index] { onSelect(index); });
      row->addWidget(item, 1);
      _items.append(item);
    }
  }

  void setIndex(int index, double iconSize) {
    // The Settings index matches no tab, so on Settings no tab is checked.
    for (qsizetype i = 0; i < _items.size(); ++i) _items[i]->setState(kEntries[i].index == index, iconSize);
  }

 private:
  QList<TabItem*> _items;
};

// _profile starts as an empty profile, so the Profile page has something to show before the first
// load finishes.
Shell::Shell(ShellConfig config, QWidget* parent) : QWidget(parent), _profile(std::make_shared<const UserProfile>()) {
  setObjectName(QStringLiteral("shell"));
  _config.emplace(std::move(config));
  const I18n& i18n = _config->i18n;

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  _appBar = new tavrel::AppBar(this);
  auto* refresh = new tavrel::IconButton(tavrel::svgIcon(AppIcon::assetFile(QStringLiteral("refresh"))),
                                         i18n.t(QStringLiteral("refresh")), _appBar);
  refresh->setObjectName(QStringLiteral("appBarRefresh"));
  refresh->setColor(QColor::fromRgba(brand::kBrand));
  // _config is read at click time, so the button follows any later configure call.
  connect(refresh, &QAbstractButton::clicked, this, [this] {
    if (_config->onRefresh) _config->onRefresh();
  });
  _appBar->addAction(refresh);
  outer->addWidget(_appBar);

  auto* middle = new QHBoxLayout();
  middle->setContentsMargins(0, 0, 0, 0);
  middle->setSpacing(0);
  _sideNav = new SideNav(
      i18n, [this](int index) { select(index); },
      [this] {
        if (_config->onRefresh) _config->onRefresh();
      },
      this);
  middle->addWidget(_sideNav);
  _separator = new QWidget(this);
  _separator->setObjectName(QStringLiteral("navSeparator"));
  _separator->setFixedWidth(1);
  // The separator has no painting of its own; eventFilter paints it.
  _separator->installEventFilter(this);
  middle->addWidget(_separator);
  _pageSlot = new tavrel::Slot(this);
  middle->addWidget(_pageSlot, 1);
  outer->addLayout(middle, 1);

  _tabBar = new TabBar(
      i18n, [this](int index) { select(index); }, this);
  outer->addWidget(_tabBar);

  // 1. Lifecycle: a resumed application checks for a newer version.
  if (tavrel::AppContext* context = tavrel::AppContext::current()) {
    // The connection is stored so that the destructor can disconnect it.
    _lifecycleObserver = connect(context, &tavrel::AppContext::lifecycleChanged, this, [](tavrel::AppLifecycle state) {
      if (state == tavrel::AppLifecycle::resumed) detach(AppUpdate::check());
    });
  }
  // 2. A newer version found while the frame is shown brings Home forward.
  _updateListener = AppUpdate::available().subscribe(this, [this] { _onUpdateFlag(); });
  // The layout follows the view's width at once: the wide limit and the icon sizes.
  new ViewWidthWatcher(this, [this] {
    // A rebuild happens only when the wide or narrow class or the icon size changes, compared
    // against the values stored by the last rebuild.
    if (AppLayout::isWide(this) != _wide || AppLayout::navIcon(this) != _navIcon) rebuild();
  });
  rebuild();
  // 3. The frame's own profile load; 4. its own update check.
  detach(_reload());
  detach(AppUpdate::check());
}

Shell::~Shell() {
  disconnect(_lifecycleObserver);
  disconnect(_updateListener);
}

void Shell::configure(ShellConfig config) {
  _config.emplace(std::move(config));
  rebuild();
}

// The QPointer is needed because the frame may be destroyed during the await. The user is copied
// before the await because configure may replace _config meanwhile. On failure _profile keeps its
// previous value and only _loadError is set.
QCoro::Task<> Shell::_reload() {
  QPointer<Shell> self(this);
  _loadingProfile = true;
  _loadError.reset();
  // The first rebuild shows the loading state and removes any earlier failure page.
  rebuild();
  const tavrel::CloudUser user = _config->user;
  try {
    UserProfile loaded = co_await _store.load(user);
    if (!self) co_return;
    _profile = std::make_shared<const UserProfile>(std::move(loaded));
    _loadingProfile = false;
  } catch (const std::exception& error) {
    if (!self) co_return;
    _loadError = failureText(error);
    _loadingProfile = false;
  }
  rebuild();
}

void Shell::_onUpdateFlag() {
  // The page switches to Home only when an update is flagged, but the page is rebuilt in either
  // case so that Home's update flag is refreshed.
  if (AppUpdate::available().value()) _index = homePage;
  rebuild();
}

void Shell::select(int index) {
  // Selecting the page already shown does nothing, so no rebuild happens.
  if (index == _index) return;
  _index = index;
  rebuild();
}

void Shell::toggleCategory(const QString& id) {
  // At most one category is open: choosing the open one closes it, and choosing another replaces
  // it.
  if (_openCategory == id) {
    _openCategory.reset();
  } else {
    _openCategory = id;
  }
  rebuild();
}

void Shell::openAdmin() {
  // Without a navigator above the frame, the dashboard is not opened.
  if (tavrel::Navigator* navigator = tavrel::Navigator::of(this)) navigator->push(new AdminDashboard(_config->i18n));
}

QUrl Shell::chatLink(const I18n& i18n, const QString& name) {
  // Every byte but ASCII letters, digits and - _ . ! ~ * ' ( ) is written as %XX.
  const QByteArray message = i18n.whatsappMsg(name).toUtf8().toPercentEncoding("!~*'()");
  // For example, a space in the message becomes %20. In strict mode an invalid result leaves the
  // URL invalid, and _whatsapp then returns without opening anything.
  const QByteArray link = QByteArray(settings::kChatBaseUrl) + "?text=" + message;
  return QUrl::fromEncoded(link, QUrl::StrictMode);
}

// name is taken by value because the coroutine outlives the caller's argument.
QCoro::Task<> Shell::_whatsapp(QString name) {
  // The message is in the language shown at the moment of the request.
  const QUrl url = chatLink(_config->i18n, name);
  if (!url.isValid()) co_return;
  try {
    co_await tavrel::LinkOpener::open(url);
  } catch (const std::exception&) {
    // Opening the chat reports no failure.
  }
}

template <typename PageT>
void Shell::showPage(typename PageT::Config config) {
  if (auto* page = dynamic_cast<PageT*>(_page)) {
    page->configure(std::move(config));
    return;
  }
  // Made inside the frame, so the page measures the view it is shown in from the start and is
  // built once rather than again when it arrives.
  auto* page = new PageT(std::move(config), _pageSlot);
  _page = page;
  _pageSlot->set(AppLayout::page(page, _pageSlot));
}

void Shell::placeLeading() {
  // On Settings the standard back arrow (always Home), elsewhere the settings button.
  const bool back = _index == settingsPage;
  // When the kind of button is unchanged the existing one is kept; only the settings button has
  // its icon size updated to the current size.
  if (_leading && back == _leadingIsBack) {
    if (!back) _leading->setIconSize(qRound(_navIcon));
    return;
  }
  _leadingIsBack = back;
  if (back) {
    _leading = new tavrel::IconButton(tavrel::backArrowIcon(), QString(), _appBar);
    _leading->setObjectName(QStringLiteral("appBarBack"));
    _leading->setAccessibleName(_config->i18n.t(QStringLiteral("home")));
    connect(_leading, &QAbstractButton::clicked, this, [this] { select(homePage); });
  } else {
    _leading = new tavrel::IconButton(tavrel::svgIcon(AppIcon::assetFile(QStringLiteral("settings"))),
                                      _config->i18n.t(QStringLiteral("settings")), _appBar);
    _leading->setObjectName(QStringLiteral("appBarSettings"));
    _leading->setIconSize(qRound(_navIcon));
    connect(_leading, &QAbstractButton::clicked, this, [this] { select(settingsPage); });
  }
  _leading->setColor(QColor::fromRgba(brand::kBrand));
  _appBar->setLeading(_leading);
  _leading->show();
}

void Shell::rebuild() {
  const ShellConfig& c = *_config;
  // These are stored for the width watcher, which compares against them to decide whether to
  // rebuild.
  _wide = AppLayout::isWide(this);
  _navIcon = AppLayout::navIcon(this);

  _sideNav->setVisible(_wide);
  _separator->setVisible(_wide);
  _appBar->setVisible(!_wide);
  // In the narrow layout, Settings hides the tab bar and relies on the back arrow.
  _tabBar->setVisible(!_wide && _index != settingsPage);
  if (_wide) {
    _sideNav->setIndex(_index, _navIcon);
  } else {
    placeLeading();
    for (QWidget* action : _appBar->actions()) {
      if (auto* button = qobject_cast<tavrel::IconButton*>(action)) button->setIconSize(qRound(_navIcon));
    }
    _tabBar->setIndex(_index, _navIcon);
  }

  QPointer<Shell> self(this);
  // Home and Products share this request; a request arriving after the frame is gone is ignored.
  const auto request = [self](const QString& name) {
    if (self) detach(self->_whatsapp(name));
  };
  switch (_index) {
    case homePage:
      showPage<HomeTab>({c.i18n, request, AppUpdate::available().value(), [] { detach(AppUpdate::apply()); }});
      break;
    case productsPage:
      showPage<ProductsTab>({c.i18n, _openCategory,
                             [self](const QString& id) {
                               if (self) self->toggleCategory(id);
                             },
                             request});
      break;
    case profilePage:
      if (_loadError) {
        if (!_page || _page->objectName() != QStringLiteral("profileLoadFailed")) {
          _page = profileLoadFailed(*_loadError, c.i18n, c.onRefresh);
          _pageSlot->set(AppLayout::page(_page));
        }
        break;
      }
      showPage<ProfileTab>(
          {c.i18n, c.user, _profile, _loadingProfile, [self](std::shared_ptr<const UserProfile> saved) {
             if (!self) return;
             self->_profile = std::move(saved);
             self->rebuild();
           }});
      break;
    case settingsPage:
      showPage<SettingsPane>({c.i18n, c.i18n.lang, c.themeMode, c.onLang, c.onTheme,
                              [self] {
                                if (self) self->select(homePage);
                              },
                              !_wide, isAdminUser(c.user),
                              [self] {
                                if (self) self->openAdmin();
                              }});
      break;
    default:
      break;
  }
}

bool Shell::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _separator && event->type() == QEvent::Paint) {
    QPainter p(_separator);
    QColor line = tavrel::Theme::of(this).separator();
    // The theme's separator colour at 60% alpha; returning true skips the separator's default
    // painting.
    line.setAlphaF(0.6f);
    p.fillRect(_separator->rect(), line);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void Shell::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ParentChange) {
    // Now in the themed tree: the panel takes its tint at once.
    _sideNav->retint(false);
  }
  if (event->type() == QEvent::PaletteChange) {
    // The tint fades only when the panel is visible; a hidden panel switches at once.
    _sideNav->retint(_sideNav->isVisible());
    _separator->update();
  }
}

}  // namespace orvessa

#include "shell.moc"
