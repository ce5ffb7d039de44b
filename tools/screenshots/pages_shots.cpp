// The main frame's pages, each in the frame's page box: Home with and without the update notice,
// Products closed and with one category open, Profile loading, filled with a photo and with a
// failure and a "saved" line, and Settings for a customer and for the administrator.

#include <QAbstractButton>
#include <QCborMap>
#include <QLayout>
#include <QPainter>

#include "app/i18n.h"
#include "app/layout.h"
#include "app/main/home_tab.h"
#include "app/main/products_tab.h"
#include "app/main/profile_tab.h"
#include "app/main/settings_pane.h"
#include "shots.h"
#include "tavrel/channel/cloud_database_protocol.h"
#include "tavrel/channel/extension_channel.h"
#include "tavrel/channel/file_picker_protocol.h"
#include "tavrel/engine/engine.h"
#include "tavrel/ui/controls/page_list.h"

namespace orvessa::shots {
namespace {

using tavrel::ThemeMode;

// Every page in every language, theme and size; `make` builds the page for one of them.
bool each(const QString& screen, const std::function<QWidget*(const I18n&, ThemeMode, QSize, QWidget*)>& make,
          const std::function<void(QWidget*)>& prepare = {}) {
  bool ok = true;
  for (const char* code : kLanguages) {
    const QString lang = QString::fromLatin1(code);
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
      for (const QSize size : kSizes) {
        auto window = frame(lang, size, mode);
        // The page is created with the window as its parent and then wrapped by AppLayout::page,
        // so it sits in the same page box the app uses.
        QWidget* page = make(I18n(lang), mode, size, window.get());
        window->layout()->addWidget(AppLayout::page(page, window.get()));
        // The window is shown and settled first only when a prepare step exists, so the page has
        // its real geometry before prepare clicks it. save() settles again before grabbing.
        if (prepare) {
          window->show();
          settle();
          prepare(page);
        }
        ok &= save(window.get(), name(screen, lang, mode, size));
      }
    }
  }
  return ok;
}

// Any language other than Arabic and Hebrew gets the Latin name.
QString sampleName(const I18n& i18n) {
  if (i18n.lang == QLatin1String("ar")) return QStringLiteral("ليلى حداد");
  if (i18n.lang == QLatin1String("he")) return QStringLiteral("נועה לוי");
  return QStringLiteral("Noa Levi");
}

// A portrait-like picture: a soft gradient with a round head and shoulders.
QString samplePhoto() {
  // A new QImage's pixels are not initialised, so the gradient fills the whole 256x256 rectangle
  // first. The shoulders ellipse reaches y = 310 (170 + 140), past the bottom edge at 256, so it
  // is cut off like a bust under the head.
  QImage image(256, 256, QImage::Format_ARGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 256);
  sky.setColorAt(0, QColor(0xC8, 0xE6, 0xD8));
  sky.setColorAt(1, QColor(0x7F, 0xB8, 0xA4));
  p.fillRect(image.rect(), sky);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x3D, 0x5A, 0x52));
  p.drawEllipse(QRectF(48, 170, 160, 140));
  p.setBrush(QColor(0xE8, 0xC1, 0x9F));
  p.drawEllipse(QRectF(88, 60, 80, 96));
  p.end();
  return pngBase64(image);
}

std::shared_ptr<const UserProfile> sampleProfile(const I18n& i18n, bool withPhoto) {
  // The photo is rendered once, on the first call, and every later profile reuses it.
  static const QString photo = samplePhoto();
  return std::make_shared<const UserProfile>(UserProfile::Fields{
      .name = sampleName(i18n),
      .phone = QStringLiteral("+972 50 123 4567"),
      .email = QStringLiteral("noa@example.com"),
      .birthday = QStringLiteral("1990-05-17"),
      .country = i18n.lang == QLatin1String("en") ? QStringLiteral("Israel") : QStringLiteral("ישראל"),
      .city = i18n.lang == QLatin1String("en") ? QStringLiteral("Haifa") : QStringLiteral("חיפה"),
      .photoData = withPhoto ? photo : QString()});
}

tavrel::CloudUser sampleUser() {
  tavrel::CloudUser user;
  user.uid = QStringLiteral("sample-uid");
  user.email = QStringLiteral("noa@example.com");
  return user;
}

// Stand-ins for the cloud database (every write succeeds) and the picture dialog (it hands over
// a file larger than a profile may store), so the page shows both of its lines.
class StandIns {
 public:
  // Both channels are bound to the engine's messenger for as long as this object lives. Because
  // the object exists only inside the profile-lines block, only that group's pages talk to these
  // handlers.
  StandIns()
      : _database(messenger(), tavrel::cloud_database_protocol::kChannel),
        _picker(messenger(), tavrel::file_picker_protocol::kChannel) {
    _database.setMethodHandler([](const tavrel::MethodCall& call, std::shared_ptr<tavrel::MethodResult> result) {
      // A get returns a document for "sample-uid" with false and empty fields. Every other method
      // succeeds with no value.
      if (call.method == tavrel::cloud_database_protocol::kGet) {
        result->success(tavrel::cloud_database_protocol::encodeDocument({QStringLiteral("sample-uid"), false, {}}));
      } else {
        result->success();
      }
    });
    _picker.setMethodHandler([](const tavrel::MethodCall&, std::shared_ptr<tavrel::MethodResult> result) {
      // Only the size of the chosen file matters here: 600001 bytes of one repeated byte value.
      result->success(tavrel::file_picker_protocol::encodeChosenFile(QByteArray(600001, '\x7f')));
    });
  }

 private:
  static TavrelMessengerRef messenger() {
    // The current AppContext must be the Engine that main's fixture starts; the cast result is
    // used without a check.
    return dynamic_cast<tavrel::engine::Engine*>(tavrel::AppContext::current())->messenger();
  }
  tavrel::ExtensionChannel _database;
  tavrel::ExtensionChannel _picker;
};

bool pages() {
  bool ok = true;
  for (const bool banner : {false, true}) {
    ok &= each(banner ? QStringLiteral("home-update") : QStringLiteral("home"),
               [banner](const I18n& i18n, ThemeMode, QSize, QWidget* parent) {
                 return new HomeTab(HomeTab::Config{i18n, {}, banner, {}}, parent);
               });
  }
  for (const bool open : {false, true}) {
    ok &= each(open ? QStringLiteral("products-open") : QStringLiteral("products"), [open](const I18n& i18n, ThemeMode,
                                                                                           QSize, QWidget* parent) {
      return new ProductsTab(
          ProductsTab::Config{i18n, open ? std::optional(QStringLiteral("bookkeeping")) : std::nullopt, {}, {}},
          parent);
    });
  }
  ok &= each(QStringLiteral("profile-loading"), [](const I18n& i18n, ThemeMode, QSize, QWidget* parent) {
    // An empty profile with the fourth field set to true gives the profile-loading picture.
    return new ProfileTab(ProfileTab::Config{i18n, sampleUser(), std::make_shared<const UserProfile>(), true, {}},
                          parent);
  });
  ok &= each(QStringLiteral("profile"), [](const I18n& i18n, ThemeMode, QSize, QWidget* parent) {
    return new ProfileTab(ProfileTab::Config{i18n, sampleUser(), sampleProfile(i18n, true), false, {}}, parent);
  });
  {
    StandIns standIns;
    ok &= each(
        QStringLiteral("profile-lines"),
        [](const I18n& i18n, ThemeMode, QSize, QWidget* parent) {
          return new ProfileTab(ProfileTab::Config{i18n, sampleUser(), sampleProfile(i18n, false), false, {}}, parent);
        },
        [](QWidget* page) {
          // The cast holds because `each` passes prepare the same widget that the make lambda
          // above returned.
          auto* profile = static_cast<ProfileTab*>(page);
          profile->saveButton()->click();
          // Each wait is at most 100 rounds of 20 ms, about two seconds, and ends as soon as the
          // message appears. The photo pick below waits the same way for the error.
          for (int i = 0; i < 100 && !profile->message(); ++i) settle(20);
          profile->pickPhotoButton()->click();
          for (int i = 0; i < 100 && !profile->error(); ++i) settle(20);
          // The end of the page, where the two lines stand.
          profile->list()->smoothScroll()->scrollTo(1 << 20);
          settle(400);
        });
  }
  for (const bool admin : {false, true}) {
    ok &=
        each(admin ? QStringLiteral("settings-admin") : QStringLiteral("settings"),
             [admin](const I18n& i18n, ThemeMode mode, QSize size, QWidget* parent) {
               return new SettingsPane(
                   SettingsPane::Config{i18n, i18n.lang, mode, {}, {}, {}, !AppLayout::isWide(size.width()), admin, {}},
                   parent);
             });
  }
  return ok;
}

// Registers this group under "pages".
const Register registered("pages", pages);

}  // namespace
}  // namespace orvessa::shots
