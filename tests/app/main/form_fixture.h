#pragma once
// What the tests of the two dark form screens share: localcloud behind a counting proxy with the
// real cloud extensions and clients, a themed window like the runner's, and the steps a user
// takes (typing, picking a date in the picker, pressing a button).

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "app/i18n.h"
#include "app/main/palette.h"
#include "support/await.h"
#include "support/cloud_session.h"
#include "support/counting_proxy.h"
#include "support/localcloud_fixture.h"
#include "tavrel/services/cloud/cloud_auth.h"
#include "tavrel/services/cloud/cloud_database.h"
#include "tavrel/ui/controls/text_field.h"
#include "tavrel/ui/date_picker/date_picker.h"
#include "tavrel/ui/theme/theme.h"

namespace orvessa::testing {

// The identity service's calls, by the end of their path.
inline const QByteArray kSignUp = "accounts:signUp";
inline const QByteArray kSignIn = "accounts:signInWithPassword";
inline const QByteArray kUpdate = "accounts:update";

// localcloud with the sign-in client behind the counting proxy and the database client direct.
class CloudForForms {
 public:
  explicit CloudForForms(const QString& projectId)
      : _localcloud(orvessa::test::LocalcloudFixture::Options{projectId, {}}) {}

  bool start(QString* error) {
    if (!_localcloud.start()) {
      *error = _localcloud.errorString();
      return false;
    }
    _proxy = std::make_unique<orvessa::test::CountingProxy>(_localcloud.port());
    if (!_proxy->start()) {
      *error = QStringLiteral("the proxy cannot listen");
      return false;
    }
    orvessa::test::pointAt(_proxy->host(), _localcloud.host());
    _session = std::make_unique<orvessa::test::CloudSession>();
    _session->start(_localcloud.projectId(), _localcloud.apiKey());
    tavrel::testing::await(tavrel::CloudAuth::instance().signOut());
    return true;
  }

  orvessa::test::CountingProxy& proxy() { return *_proxy; }

  // A new account, signed in.
  tavrel::CloudUser signUp(const QString& email, const QString& password = orvessa::test::testPassword()) {
    return orvessa::test::signUp(email, password);
  }
  void signOut() { tavrel::testing::await(tavrel::CloudAuth::instance().signOut()); }

  // Whether an account exists for `email`: creating one for it succeeds only when none did (the
  // account made to find out is left signed out).
  bool accountExists(const QString& email) {
    const QString code = orvessa::test::failureOf(
        tavrel::CloudAuth::instance().createUserWithEmailAndPassword(email, orvessa::test::testPassword()));
    signOut();
    return code == QLatin1String("email-already-in-use");
  }

  // The stored profile document, or none.
  std::optional<tavrel::DocumentData> document(const QString& uid) {
    const auto doc = tavrel::testing::await(tavrel::CloudDatabase::get(QStringLiteral("users/") + uid));
    if (!doc.exists) return std::nullopt;
    return doc.data;
  }

 private:
  orvessa::test::LocalcloudFixture _localcloud;
  std::unique_ptr<orvessa::test::CountingProxy> _proxy;
  std::unique_ptr<orvessa::test::CloudSession> _session;
};

// A top-level window like the runner's view: themed, directed and with the date locale of `lang`.
inline std::unique_ptr<QWidget> formWindow(const QString& lang, QSize size) {
  auto window = std::make_unique<QWidget>();
  const I18n i18n(lang);
  window->setLayoutDirection(i18n.isRtl() ? Qt::RightToLeft : Qt::LeftToRight);
  window->setLocale(i18n.dateLocale());
  auto* theme = new tavrel::ThemeController(window.get());
  theme->setThemes(tavrel::Theme::fromSeed(brand::kBrand, false, brand::kLightBackground),
                   tavrel::Theme::fromSeed(brand::kBrand, true, brand::kDarkBackground), tavrel::ThemeMode::light);
  QFont base = window->font();
  base.setPixelSize(14);
  window->setFont(base);
  window->resize(size);
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  return window;
}

inline tavrel::TextField* field(QWidget* screen, const char* name) {
  return screen->findChild<tavrel::TextField*>(QString::fromLatin1(name));
}
inline QAbstractButton* button(QWidget* screen, const char* name) {
  return screen->findChild<QAbstractButton*>(QString::fromLatin1(name));
}
inline tavrel::TapField* birthdayField(QWidget* screen) {
  return screen->findChild<tavrel::TapField*>(QStringLiteral("birthday"));
}
// The error line's text while it is shown, else none.
inline std::optional<QString> shownError(QWidget* screen) {
  auto* line = screen->findChild<QLabel*>(QStringLiteral("error"));
  if (!line || !line->isVisible()) return std::nullopt;
  return line->text();
}

// Types `text` into the field as a user does, one key event per character (Qt Test's own
// keyClicks takes Latin-1 only).
inline void type(QWidget* screen, const char* name, const QString& text) {
  tavrel::TextField* f = field(screen, name);
  f->editor()->setFocus();
  for (const QChar c : text)
    QTest::sendKeyEvent(QTest::Click, f->editor(), Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Lets pending layout requests run, so geometries are the ones the user sees.
inline void settleLayouts() { QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); }

// Picks `date` in the date picker the way a user does (the field, the year list, the month
// buttons, the day), then presses OK or Cancel; true once the picker is gone and, after OK, the
// field shows another value.
inline bool pickDate(QWidget* window, QWidget* screen, QDate date, bool confirm = true) {
  const QString before = birthdayField(screen)->value();
  QTest::mouseClick(birthdayField(screen)->button(), Qt::LeftButton);
  auto* overlay = window->findChild<tavrel::DatePickerOverlay*>();
  if (!overlay) return false;
  QTest::mouseClick(overlay->monthYearButton(), Qt::LeftButton);
  QAbstractButton* year = overlay->yearButton(date.year());
  if (!year) return false;
  QTest::mouseClick(year, Qt::LeftButton);
  for (int guard = 0; guard < 12 && overlay->shownMonth().month() != date.month(); ++guard) {
    QAbstractButton* step =
        overlay->shownMonth().month() < date.month() ? overlay->nextMonthButton() : overlay->previousMonthButton();
    QTest::mouseClick(step, Qt::LeftButton);
  }
  QAbstractButton* day = overlay->dayButton(date);
  if (!day) return false;
  QTest::mouseClick(day, Qt::LeftButton);
  QTest::mouseClick(confirm ? overlay->okButton() : overlay->cancelButton(), Qt::LeftButton);
  return QTest::qWaitFor([window, screen, confirm, before] {
    return !window->findChild<tavrel::DatePickerOverlay*>() && (!confirm || birthdayField(screen)->value() != before);
  });
}

// Where a widget shows itself, in `relativeTo`'s coordinates: a field's outline (without the
// room for its floating label), else the whole widget.
inline QRect visibleBox(QWidget* widget, QWidget* relativeTo) {
  QRect box = widget->rect();
  if (auto* outlined = qobject_cast<tavrel::OutlinedField*>(widget)) box = outlined->boxRect();
  return QRect(widget->mapTo(relativeTo, box.topLeft()), box.size());
}

}  // namespace orvessa::testing
