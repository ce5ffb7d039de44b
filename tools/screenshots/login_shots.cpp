// The sign-in screen in both modes, with an error line and busy, the sign-up details screen, and
// the date picker over the register form.

#include <qcorotask.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLayout>

#include "app/google_auth_desktop.h"
#include "app/i18n.h"
#include "app/main/async.h"
#include "app/main/login_screen.h"
#include "app/main/signup_details_screen.h"
#include "shots.h"
#include "tavrel/ui/controls/text_field.h"
#include "tavrel/ui/date_picker/date_picker.h"

namespace orvessa::shots {
namespace {

using tavrel::ThemeMode;

// Looks up the text field by its object name and sets its text. The screen must have a TextField
// with that name, because the lookup result is dereferenced without a check.
void type(QWidget* screen, const char* field, const QString& text) {
  screen->findChild<tavrel::TextField*>(QString::fromLatin1(field))->setText(text);
}

// Returns the button with that object name, or null when the screen has none. The callers below
// click the result directly, so each name must exist on the screen.
QAbstractButton* button(QWidget* screen, const char* name) {
  return screen->findChild<QAbstractButton*>(QString::fromLatin1(name));
}

// Any language other than "ar" and "he" gets the Latin name, so only the right-to-left pictures
// show the name in their own script. The other three fields are the same in every language.
void fillRegisterForm(QWidget* screen, const QString& lang) {
  const bool arabic = lang == QLatin1String("ar"), hebrew = lang == QLatin1String("he");
  type(screen, "name",
       arabic   ? QString::fromUtf16(u"ليلى حداد")
       : hebrew ? QString::fromUtf16(u"נועה לוי")
                : QStringLiteral("Noa Levi"));
  type(screen, "email", QStringLiteral("noa@example.com"));
  type(screen, "password", QStringLiteral("secret12"));
  type(screen, "phone", QStringLiteral("+972 50 123 4567"));
}

// A Google sign-in that never hears back from the browser, so the screen stays busy.
void holdGoogleSignIn() {
  GoogleDesktopSeams& seams = GoogleDesktopSeams::current();
  // This program's own path is offered as the only Chrome candidate, so a browser counts as found.
  // startDetached does nothing, so nothing is launched and no reply ever arrives. The hour-long
  // limit keeps the wait from ending while the pictures are taken.
  seams.chrome = ChromeCandidates{{QCoreApplication::applicationFilePath()}, QString(), QString()};
  seams.system.startDetached = [](const QString&, const QStringList&) {};
  seams.timeLimit = std::chrono::hours(1);
}

// Each picture gets a fresh window and LoginScreen inside its own braces, so no state carries from
// one picture to the next. The Google seams stay replaced for the whole loop and are reset once at
// the end.
bool login() {
  bool ok = true;
  holdGoogleSignIn();
  for (const char* code : kLanguages) {
    const QString lang = QString::fromLatin1(code);
    const I18n i18n(lang);
    for (const QSize size : kSizes) {
      {
        auto window = frame(lang, size);
        window->layout()->addWidget(new LoginScreen(i18n, {}, window.get()));
        ok &= save(window.get(), name(QStringLiteral("login"), lang, ThemeMode::light, size));
      }
      {
        auto window = frame(lang, size);
        auto* screen = new LoginScreen(i18n, {}, window.get());
        window->layout()->addWidget(screen);
        // Only the email is filled, so the failed submit is about the password alone.
        type(screen, "email", QStringLiteral("noa@example.com"));
        button(screen, "mainButton")->click();  // a short password: the hint
        ok &= save(window.get(), name(QStringLiteral("login-error"), lang, ThemeMode::light, size));
      }
      {
        auto window = frame(lang, size);
        auto* screen = new LoginScreen(i18n, {}, window.get());
        window->layout()->addWidget(screen);
        button(screen, "googleButton")->click();
        ok &= save(window.get(), name(QStringLiteral("login-busy"), lang, ThemeMode::light, size));
      }
      {
        auto window = frame(lang, size);
        auto* screen = new LoginScreen(i18n, {}, window.get());
        window->layout()->addWidget(screen);
        // modeLink switches the screen to its register form. The name, phone and birthday fields
        // used below are looked up only after this click.
        button(screen, "modeLink")->click();
        fillRegisterForm(screen, lang);
        ok &= save(window.get(), name(QStringLiteral("register"), lang, ThemeMode::light, size));
      }
      for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        auto window = frame(lang, size, mode);
        auto* screen = new LoginScreen(i18n, {}, window.get());
        window->layout()->addWidget(screen);
        button(screen, "modeLink")->click();
        // Unlike the other pictures, where save() shows the window, this window is shown before
        // the tap, so the picker opens over a window that is already visible.
        window->show();
        screen->findChild<tavrel::TapField*>(QStringLiteral("birthday"))->button()->click();
        ok &= save(window.get(), name(QStringLiteral("date-picker"), lang, mode, size));
        // The overlay is looked up only after the first picture. If none was found, the years
        // picture repeats the plain picker picture.
        if (auto* picker = window->findChild<tavrel::DatePickerOverlay*>()) picker->setYearMode(true);
        ok &= save(window.get(), name(QStringLiteral("date-picker-years"), lang, mode, size));
      }
    }
  }
  // Assigning a default-constructed GoogleDesktopSeams restores the browser lookup, launch and
  // time limit for any code that runs after this group.
  GoogleDesktopSeams::current() = GoogleDesktopSeams();
  return ok;
}

// The same fixed user appears in every language. Each language gets one picture per standard size,
// then one 420x800 picture taken after a failed save.
bool signupDetails() {
  bool ok = true;
  tavrel::CloudUser user;
  user.uid = QStringLiteral("shot-user");
  user.email = QStringLiteral("noa@example.com");
  user.displayName = QStringLiteral("Noa Levi");
  for (const char* code : kLanguages) {
    const QString lang = QString::fromLatin1(code);
    const I18n i18n(lang);
    // Only the name and birthday are set, so the form's remaining details start empty and the save
    // below is refused.
    const UserProfile profile(UserProfile::Fields{.name = user.displayName, .birthday = QStringLiteral("1990-05-17")});
    for (const QSize size : kSizes) {
      auto window = frame(lang, size);
      window->layout()->addWidget(new SignupDetailsScreen(user, i18n, profile, {}, {}, window.get()));
      ok &= save(window.get(), name(QStringLiteral("signup-details"), lang, ThemeMode::light, size));
    }
    // Saving without the phone, country and city: the hint under the form.
    auto window = frame(lang, QSize(420, 800));
    auto* screen = new SignupDetailsScreen(user, i18n, profile, {}, {}, window.get());
    window->layout()->addWidget(screen);
    button(screen, "mainButton")->click();
    ok &= save(window.get(), name(QStringLiteral("signup-details-error"), lang, ThemeMode::light, QSize(420, 800)));
  }
  return ok;
}

// These static objects run before main and add the two groups to the registry as "login" and
// "signup".
const Register registeredLogin("login", login);
const Register registeredSignup("signup", signupDetails);

}  // namespace
}  // namespace orvessa::shots
