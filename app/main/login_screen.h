#pragma once
// The screen on which a customer who is not signed in signs in with e-mail and password, creates
// an account with the profile's sign-up details, or signs in with Google. It opens no other page:
// a sign-in changes the cloud sign-in state and the gate replaces the screen, often while the
// screen's last steps still run; those go on without touching it.

#include <qcorotask.h>

#include <QDate>
#include <functional>
#include <optional>

#include "app/i18n.h"
#include "app/main/dark_form.h"
#include "app/profile_store.h"

class QLabel;

namespace tavrel {
class FilledButton;
class TextButton;
class TextField;
}  // namespace tavrel

namespace orvessa {

class GoogleButton;
class OrLine;

class LoginScreen : public DarkFormPage {
  Q_OBJECT

 public:
  LoginScreen(I18n i18n, std::function<void()> onRefresh, QWidget* parent = nullptr);

  // The state, for tests.
  bool isRegister() const { return _register; }
  bool isBusy() const { return _busy; }
  const std::optional<QString>& error() const { return _error; }
  std::optional<QDate> birthday() const { return _birthday; }

  // The operations the buttons and the birthday field run.
  QCoro::Task<> _submit();
  QCoro::Task<> _google();
  QCoro::Task<> _pickBirthday();
  // The profile of the register form for `email` (already trimmed).
  UserProfile _signupProfile(const QString& email) const;

 private:
  // Makes the widgets show the current state.
  void rebuild();
  tavrel::TextField* _field(const QString& name, const QString& label,
                            tavrel::InputKind keyboard = tavrel::InputKind::plain, bool obscure = false);
  void setMode(bool registering);

  I18n _i18n;
  // The six text fields hold the typed texts for the screen's whole life.
  tavrel::TextField* _name;
  tavrel::TextField* _email;
  tavrel::TextField* _password;
  tavrel::TextField* _phone;
  tavrel::TextField* _country;
  tavrel::TextField* _city;
  std::optional<QDate> _birthday;
  bool _register = false;
  bool _busy = false;
  std::optional<QString> _error;

  QWidget* _mark;
  QLabel* _title;
  GoogleButton* _googleButton;
  OrLine* _orLine;
  BirthdayField* _birthdayField;
  QLabel* _errorLine;
  tavrel::FilledButton* _main;
  tavrel::TextButton* _modeLink;
};

}  // namespace orvessa
