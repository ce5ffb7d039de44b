/*
 * The screen makes all its widgets once, and rebuild() derives their texts, enabled state and
 * column order from four values: _register, _busy, _error and _birthday. The buttons start
 * _submit, _google and _pickBirthday through detach. Each of these keeps a QPointer to the screen
 * and copies what it needs before its first wait. Afterwards it writes state back only if the
 * screen still exists. Switching modes only changes which fields are in the column, so typed texts
 * survive it.
 */
#include "app/main/login_screen.h"

#include <QLabel>
#include <QPointer>
#include <exception>

#include "app/google_auth.h"
#include "app/main/app_dates.h"
#include "app/main/async.h"
#include "app/main/google_button.h"
#include "app/main/mark.h"
#include "app/main/palette.h"
#include "app/text_util.h"
#include "tavrel/channel/platform_exception.h"
#include "tavrel/services/cloud/cloud_auth.h"
#include "tavrel/ui/controls/buttons.h"
#include "tavrel/ui/controls/scroll_column.h"
#include "tavrel/ui/controls/text_field.h"

namespace orvessa {

namespace {

// Compared with QString::size(), so it counts UTF-16 units. In either mode a five-unit password
// never reaches the cloud call and shows the hint instead.
constexpr int kMinPassword = 6;

// The visible gaps of the column.
constexpr int kAfterMark = 28;
constexpr int kAfterHeading = 22;  // after the title, the Google button and the or-line
constexpr int kBetweenFields = 12;
constexpr int kBeforeMain = 18;

}  // namespace

LoginScreen::LoginScreen(I18n i18n, std::function<void()> onRefresh, QWidget* parent)
    : DarkFormPage(i18n, std::move(onRefresh), parent), _i18n(std::move(i18n)) {
  setObjectName(QStringLiteral("loginScreen"));
  QWidget* column = scrollColumn()->columnWidget();
  // Made together with the state, in the order they are disposed of.
  _name = _field(QStringLiteral("name"), _i18n.t(QStringLiteral("fullName")));
  _email = _field(QStringLiteral("email"), _i18n.t(QStringLiteral("email")), tavrel::InputKind::email);
  _password = _field(QStringLiteral("password"), _i18n.t(QStringLiteral("password")), tavrel::InputKind::plain, true);
  _phone = _field(QStringLiteral("phone"), _i18n.t(QStringLiteral("phone")), tavrel::InputKind::phone);
  _country = _field(QStringLiteral("country"), _i18n.t(QStringLiteral("country")));
  _city = _field(QStringLiteral("city"), _i18n.t(QStringLiteral("city")));

  // The mark gets no tagline, and the title starts empty until rebuild() sets it for the mode.
  _mark = new Mark(QString(), column);
  _title = darkTitle(QString(), column);
  // The label, busy flag and action given here are replaced by rebuild()'s configure call before
  // the screen is used.
  _googleButton = new GoogleButton(_i18n.t(QStringLiteral("googleSignIn")), false, {}, column);
  _orLine = new OrLine(_i18n.t(QStringLiteral("orContinue")), column);
  _birthdayField = new BirthdayField(
      _i18n, [this] { detach(_pickBirthday()); }, column);
  _errorLine = darkErrorLine(column);
  _main = darkMainButton(0, column);
  // A click while a request runs cannot start a second submit, because rebuild() disables this
  // button whenever _busy is set.
  connect(_main, &QAbstractButton::clicked, this, [this] { detach(_submit()); });
  _modeLink = new tavrel::TextButton(QString(), column);
  _modeLink->setObjectName(QStringLiteral("modeLink"));
  tavrel::ButtonLook linkLook;
  linkLook.label = QColor::fromRgba(brand::kLightTint);
  _modeLink->setLook(linkLook);
  _modeLink->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _modeLink->setCursor(Qt::PointingHandCursor);
  // Only the visible field set changes, so texts typed in register mode are still there after
  // switching back.
  connect(_modeLink, &QAbstractButton::clicked, this, [this] { setMode(!_register); });

  // Fills every text and lays out the column in sign-in mode, since _register starts false.
  rebuild();
}

tavrel::TextField* LoginScreen::_field(const QString& name, const QString& label, tavrel::InputKind keyboard,
                                       bool obscure) {
  tavrel::TextField* field = darkTextField(label, keyboard, scrollColumn()->columnWidget());
  field->setObjectName(name);
  field->setObscured(obscure);
  return field;
}

void LoginScreen::setMode(bool registering) {
  _register = registering;
  rebuild();
}

void LoginScreen::rebuild() {
  _title->setText(_i18n.t(_register ? QStringLiteral("registerTitle") : QStringLiteral("loginTitle")));
  std::function<void()> google;
  // While busy the callback stays empty, so the Google button has no action until the running
  // request ends.
  if (!_busy) google = [this] { detach(_google()); };
  _googleButton->configure(_i18n.t(QStringLiteral("googleSignIn")), _busy, std::move(google));
  _birthdayField->showDate(_i18n, _birthday);
  // An empty error text is never shown as an empty line.
  const bool showError = _error && !_error->isEmpty();
  _errorLine->setText(showError ? *_error : QString());
  _main->setText(_i18n.t(_busy       ? QStringLiteral("uploading")
                         : _register ? QStringLiteral("register")
                                     : QStringLiteral("signIn")));
  _main->setEnabled(!_busy);
  _modeLink->setText(_i18n.t(_register ? QStringLiteral("haveAccount") : QStringLiteral("needAccount")));

  // Each item pairs a widget with the gap above it; the mark, first in the column, has none.
  QList<Item> items{{_mark}, {_title, kAfterMark}, {_googleButton, kAfterHeading}, {_orLine, kAfterHeading}};
  QList<QWidget*> fields;
  if (_register) fields << _name;
  fields << _email << _password;
  if (_register) fields << _phone << _birthdayField << _country << _city;
  // The first field after the or-line gets the heading gap and the rest the field gap. In sign-in
  // mode email gets 22 and password 12; in register mode name gets 22, then email, password,
  // phone, birthday, country and city get 12 each.
  for (QWidget* field : fields) items.append({field, items.last().widget == _orLine ? kAfterHeading : kBetweenFields});
  // The error line enters the column only when it has text, so an absent or empty error takes no
  // gap.
  if (showError) items.append({_errorLine, kBetweenFields});
  items.append({_main, kBeforeMain});
  items.append({_modeLink, 0});
  setItems(items);
}

// The email comes in as a parameter so the profile uses the value _submit already trimmed. The
// other texts are trimmed here, and the birthday is an empty string when none was picked.
UserProfile LoginScreen::_signupProfile(const QString& email) const {
  return UserProfile(UserProfile::Fields{
      .name = trimText(_name->text()),
      .phone = trimText(_phone->text()),
      .email = email,
      // The stored form, in ASCII digits whatever the language.
      .birthday = _birthday ? _birthday->toString(QStringLiteral("yyyy-MM-dd")) : QString(),
      .country = trimText(_country->text()),
      .city = trimText(_city->text()),
  });
}

QCoro::Task<> LoginScreen::_submit() {
  // The task can outlive the screen, since a sign-in lets the gate replace it. The pointer and the
  // I18n copy let the later steps run without touching a destroyed screen.
  QPointer<LoginScreen> self(this);
  const I18n i18n = _i18n;
  // Set before any wait, so the main button at once shows the uploading text and is disabled, and
  // the previous error disappears.
  _busy = true;
  _error.reset();
  rebuild();

  // The form is read once, here, before the first wait.
  const QString email = trimText(_email->text());
  const QString password = _password->text();  // exactly as typed
  const bool registering = _register;
  const UserProfile profile = _signupProfile(email);

  std::optional<QString> error;
  bool emailInUse = false;
  std::exception_ptr passOn;
  // Checked without any cloud call. For example, an empty email in sign-in mode only sets the
  // login hint.
  if (registering && (!profile.hasSignupDetails() || email.isEmpty() || password.size() < kMinPassword)) {
    error = i18n.t(QStringLiteral("registerHint"));
  } else if (!registering && (email.isEmpty() || password.size() < kMinPassword)) {
    error = i18n.t(QStringLiteral("loginHint"));
  } else {
    tavrel::CloudAuth& auth = tavrel::CloudAuth::instance();
    try {
      if (registering) {
        // Announced before the account exists: the gate's profile load, which the new sign-in
        // starts at once, waits for this registration's profile instead of saving a default one.
        PendingProfileSlot::Registration registration = ProfileStore::pendingProfile.beginRegistration();
        const tavrel::UserCredential created = co_await auth.createUserWithEmailAndPassword(email, password);
        // When the credential carries no user, no name or profile is written and the registration
        // object ends without an account.
        if (created.user) {
          registration.accountCreated(created.user->uid);
          // Fails into the outer handlers like the account creation does; the profile enters the
          // slot only after this succeeds.
          co_await auth.updateDisplayName(profile.name());
          registration.fill(profile);
          try {
            co_await ProfileStore().save(*created.user, profile);
          } catch (...) {
            // Not the sign-in client's failure: nothing is shown, it passes on. The profile
            // stays in the slot for the next load.
            passOn = std::current_exception();
          }
        }
      } else {
        co_await auth.signInWithEmailAndPassword(email, password);
      }
    } catch (const tavrel::PlatformException& failure) {
      // The message comes from the failure code. An address already in use also sends the screen
      // back to sign-in mode, so the user can sign in with that address.
      error = i18n.authError(failure.code());
      emailInUse = failure.code() == QLatin1String("email-already-in-use");
    } catch (...) {
      // Failures other than the platform's show no message; they are kept and rethrown once the
      // screen's state has been restored.
      passOn = std::current_exception();
    }
  }

  // Skipped when the gate has already replaced the screen. Otherwise _busy is cleared even on
  // failure, so the button comes back.
  if (self) {
    if (error) _error = error;
    if (emailInUse) _register = false;
    _busy = false;
    rebuild();
  }
  // Rethrown last, so an unexpected failure never leaves the screen stuck in the busy state.
  if (passOn) std::rethrow_exception(passOn);
}

QCoro::Task<> LoginScreen::_google() {
  QPointer<LoginScreen> self(this);
  const I18n i18n = _i18n;
  _error.reset();
  rebuild();
  // The sign-in task is obtained before _busy is set and awaited only after the busy rebuild.
  QCoro::Task<> signIn = GoogleAuth::signIn();
  _busy = true;
  rebuild();

  std::optional<QString> error;
  try {
    co_await std::move(signIn);
  } catch (const tavrel::PlatformException& failure) {
    const QString text = i18n.googleAuthError(failure.code());
    // An empty text for a code means nothing is shown for that failure.
    if (!text.isEmpty()) error = text;
  } catch (const std::exception& failure) {
    // A message containing "cancel", in any letter case, counts as the user cancelling and shows
    // no error.
    if (!QString::fromUtf8(failure.what()).toLower().contains(QLatin1String("cancel"))) {
      error = i18n.t(QStringLiteral("googleError"));
    }
  } catch (...) {
    error = i18n.t(QStringLiteral("googleError"));
  }
  if (!self) co_return;
  // Assigned even when there is no error, so a successful or cancelled attempt leaves no message.
  _error = error;
  _busy = false;
  rebuild();
}

QCoro::Task<> LoginScreen::_pickBirthday() {
  QPointer<LoginScreen> self(this);
  // The picker starts from the current birthday. A dismissed picker yields nothing and leaves the
  // birthday as it was.
  const std::optional<QDate> picked = co_await pickAppDate(this, _i18n, _birthday);
  if (!picked || !self) co_return;
  _birthday = picked;
  rebuild();
}

}  // namespace orvessa
