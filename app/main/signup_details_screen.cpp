/*
 * Builds the dark sign-up details form from the profile the gate loaded, and saves it. The
 * constructor creates every field in the scroll column, fills them once from the profile and calls
 * rebuild. rebuild re-derives the button text, the error line and the item order from _busy,
 * _error and _birthday. The main button and the birthday field each start a detached coroutine.
 * Each coroutine holds a QPointer to the screen and checks it before touching members after a
 * wait, because the screen can be destroyed while it waits.
 */
#include "app/main/signup_details_screen.h"

#include <QLabel>
#include <QPointer>

#include "app/layout.h"
#include "app/main/app_dates.h"
#include "app/main/async.h"
#include "app/main/failure_text.h"
#include "app/main/mark.h"
#include "app/text_util.h"
#include "tavrel/channel/platform_exception.h"
#include "tavrel/ui/controls/buttons.h"
#include "tavrel/ui/controls/scroll_column.h"
#include "tavrel/ui/controls/text_field.h"

namespace orvessa {

namespace {

// The same gaps as the sign-in form.
constexpr int kAfterMark = 28;
constexpr int kAfterTitle = 22;
constexpr int kBetweenFields = 12;
constexpr int kBeforeMain = 18;
constexpr int kMainPadding = 16;

}  // namespace

// The e-mail field is read-only, so the address it shows is the one save writes.
SignupDetailsScreen::SignupDetailsScreen(tavrel::CloudUser user, I18n i18n, UserProfile profile,
                                         std::function<void()> onRefresh,
                                         std::function<void(const UserProfile&)> onDone, QWidget* parent)
    : DarkFormPage(i18n, std::move(onRefresh), parent),
      _user(std::move(user)),
      _i18n(std::move(i18n)),
      _profile(std::move(profile)),
      _onDone(std::move(onDone)) {
  setObjectName(QStringLiteral("signupDetailsScreen"));
  QWidget* column = scrollColumn()->columnWidget();
  _mark = new Mark(QString(), column);
  _title = darkTitle(_i18n.t(QStringLiteral("registerTitle")), column);
  _name = _box(QStringLiteral("name"), _i18n.t(QStringLiteral("fullName")));
  _email = _box(QStringLiteral("email"), _i18n.t(QStringLiteral("email")), tavrel::InputKind::email, true);
  _phone = _box(QStringLiteral("phone"), _i18n.t(QStringLiteral("phone")), tavrel::InputKind::phone);
  _birthdayField = _birthdayBox(_i18n);
  _country = _box(QStringLiteral("country"), _i18n.t(QStringLiteral("country")));
  _city = _box(QStringLiteral("city"), _i18n.t(QStringLiteral("city")));
  _errorLine = darkErrorLine(column);
  _main = darkMainButton(kMainPadding, column);
  connect(_main, &QAbstractButton::clicked, this, [this] { detach(_save()); });

  // The set-up step: the profile the gate loaded fills the form once.
  _name->setText(_profile.name());
  _phone->setText(_profile.phone());
  _country->setText(_profile.country());
  _city->setText(_profile.city());
  // An empty stored address shows the account's, so the save below writes the account's address
  // into the profile.
  _email->setText(_profile.email().isEmpty() ? _user.email : _profile.email());
  // An unreadable stored date such as "1990-13-40" is invalid, so _birthday stays empty, the field
  // shows no date and a save answers with registerHint until a date is picked.
  if (!_profile.birthday().isEmpty()) {
    const QDate stored = QDate::fromString(_profile.birthday(), Qt::ISODate);
    if (stored.isValid()) _birthday = stored;
  }

  rebuild();
}

int SignupDetailsScreen::widthForTop() const { return static_cast<int>(AppLayout::viewWidth(this)); }

// The object name is the given key, so each field can be found by name. The field is parented to
// the scroll column like the other items.
tavrel::TextField* SignupDetailsScreen::_box(const QString& name, const QString& label, tavrel::InputKind keyboard,
                                             bool readOnly) {
  tavrel::TextField* field = darkTextField(label, keyboard, scrollColumn()->columnWidget());
  field->setObjectName(name);
  field->setReadOnly(readOnly);
  return field;
}

BirthdayField* SignupDetailsScreen::_birthdayBox(const I18n& t) {
  return new BirthdayField(
      t, [this] { detach(_pickBirthday()); }, scrollColumn()->columnWidget());
}

void SignupDetailsScreen::rebuild() {
  _birthdayField->showDate(_i18n, _birthday);
  // An empty error text counts as none, so no blank line takes a gap.
  const bool showError = _error && !_error->isEmpty();
  _errorLine->setText(showError ? *_error : QString());
  // While busy the button reads "uploading" and is disabled, so a second click cannot start a
  // second save.
  _main->setText(_i18n.t(_busy ? QStringLiteral("uploading") : QStringLiteral("register")));
  _main->setEnabled(!_busy);
  // Each item carries the gap above it. The mark, first, has none.
  QList<Item> items{{_mark},
                    {_title, kAfterMark},
                    {_name, kAfterTitle},
                    {_email, kBetweenFields},
                    {_phone, kBetweenFields},
                    {_birthdayField, kBetweenFields},
                    {_country, kBetweenFields},
                    {_city, kBetweenFields}};
  // The error line sits between the city and the main button only while there is text to show.
  if (showError) items.append({_errorLine, kBetweenFields});
  items.append({_main, kBeforeMain});
  setItems(items);
}

QCoro::Task<> SignupDetailsScreen::_pickBirthday() {
  QPointer<SignupDetailsScreen> self(this);
  // The picker opens on the current date. It gives nullopt when cancelled, which leaves the date
  // unchanged.
  const std::optional<QDate> picked = co_await pickAppDate(this, _i18n, _birthday);
  if (!picked || !self) co_return;
  _birthday = picked;
  rebuild();
}

QCoro::Task<> SignupDetailsScreen::_save() {
  QPointer<SignupDetailsScreen> self(this);
  // The button is disabled and the old error cleared before any wait.
  _busy = true;
  _error.reset();
  rebuild();

  // Everything the steps after a wait need is copied here: the screen may be gone by then.
  const tavrel::CloudUser user = _user;
  const std::function<void(const UserProfile&)> onDone = _onDone;
  std::optional<QString> error;
  // Any std::exception from building the profile, saving it or renaming the account ends up as the
  // error text.
  try {
    const UserProfile next = _profile.copyWith({
        .name = trimText(_name->text()),
        .phone = trimText(_phone->text()),
        .email = trimText(_email->text()),
        // The stored form, in ASCII digits whatever the language.
        .birthday = _birthday ? _birthday->toString(QStringLiteral("yyyy-MM-dd")) : QString(),
        .country = trimText(_country->text()),
        .city = trimText(_city->text()),
    });
    // A blank phone, for example, gives registerHint with nothing written. The e-mail is checked
    // here because hasSignupDetails leaves it out.
    if (!next.hasSignupDetails() || next.email().isEmpty()) {
      error = _i18n.t(QStringLiteral("registerHint"));
    } else {
      // Filled before the save begins, so a fresh gate's load after a refresh finds this profile.
      ProfileStore::pendingProfile.fill(user.uid, next);
      co_await ProfileStore().save(user, next);
      // The account is renamed only when its display name differs, so an unchanged name costs no
      // call.
      if (user.displayName != next.name()) co_await tavrel::CloudAuth::instance().updateDisplayName(next.name());
      if (self && onDone) onDone(next);
    }
  } catch (const std::exception& failure) {
    error = failureText(failure);
  }
  // A success leaves _error as it was reset at the start.
  if (!self) co_return;
  if (error) _error = error;
  _busy = false;
  rebuild();
}

}  // namespace orvessa
