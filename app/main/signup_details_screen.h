#pragma once
// Completes a profile that lacks its sign-up details: asks for full name, phone, date of birth,
// country and city, shows the e-mail address read-only, saves the profile, makes the account's
// display name match the full name and hands the completed profile back to the gate.

#include <qcorotask.h>

#include <QDate>
#include <functional>
#include <optional>

#include "app/i18n.h"
#include "app/main/dark_form.h"
#include "app/profile_store.h"
#include "tavrel/services/cloud/cloud_auth.h"

class QLabel;

namespace tavrel {
class FilledButton;
class TextField;
}  // namespace tavrel

namespace orvessa {

class SignupDetailsScreen : public DarkFormPage {
  Q_OBJECT

 public:
  SignupDetailsScreen(tavrel::CloudUser user, I18n i18n, UserProfile profile, std::function<void()> onRefresh,
                      std::function<void(const UserProfile&)> onDone, QWidget* parent = nullptr);

  // The state, for tests.
  bool isBusy() const { return _busy; }
  const std::optional<QString>& error() const { return _error; }
  std::optional<QDate> birthday() const { return _birthday; }

  QCoro::Task<> _pickBirthday();
  QCoro::Task<> _save();

 protected:
  // The top margin follows the view's width.
  int widthForTop() const override;

 private:
  void rebuild();
  tavrel::TextField* _box(const QString& name, const QString& label,
                          tavrel::InputKind keyboard = tavrel::InputKind::plain, bool readOnly = false);
  BirthdayField* _birthdayBox(const I18n& t);

  tavrel::CloudUser _user;
  I18n _i18n;
  UserProfile _profile;
  std::function<void(const UserProfile&)> _onDone;

  tavrel::TextField* _name;
  tavrel::TextField* _email;
  tavrel::TextField* _phone;
  tavrel::TextField* _country;
  tavrel::TextField* _city;
  std::optional<QDate> _birthday;
  bool _busy = false;
  std::optional<QString> _error;

  QWidget* _mark;
  QLabel* _title;
  BirthdayField* _birthdayField;
  QLabel* _errorLine;
  tavrel::FilledButton* _main;
};

}  // namespace orvessa
