#pragma once
// The Profile page: the customer's profile as a form with a photo and a date of birth, saved to
// the customer's document; every saved profile goes back to the main frame through onSaved.

#include <qcorotask.h>

#include <QDate>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/i18n.h"
#include "app/main/page_parts.h"
#include "app/profile_store.h"
#include "tavrel/services/cloud/cloud_auth.h"

class QAbstractButton;
class QLabel;
class QSpacerItem;
class QStackedLayout;

namespace tavrel {
class CircleAvatar;
class FilledButton;
class ListTile;
class PageList;
class TextButton;
class TextField;
class WrapText;
}  // namespace tavrel

namespace orvessa {

class ProfileTab : public QWidget {
  Q_OBJECT

 public:
  struct Config {
    I18n i18n;
    tavrel::CloudUser user;
    // The frame's current profile; the same object again means "keep the edits".
    std::shared_ptr<const UserProfile> profile;
    bool loading = false;
    std::function<void(std::shared_ptr<const UserProfile>)> onSaved;
  };

  // The picture files the photo dialog offers.
  static const QStringList kPhotoExtensions;

  explicit ProfileTab(Config config, QWidget* parent = nullptr);

  // The configuration-change step: the same profile object keeps the form as it is; another
  // object (even one equal in content) fills the fields from it.
  void configure(Config config);
  const Config& config() const { return *_config; }

  // The profile as the form shows it: the five texts trimmed, the date, and the address and the
  // photo of the configured profile.
  UserProfile _current() const;
  // Saves the form.
  QCoro::Task<> _save();
  // Opens the date picker; a chosen date replaces the shown one (saved with the next save).
  QCoro::Task<> _pickBirthday();
  // Opens the picture dialog and saves the chosen picture with the form.
  QCoro::Task<> _pickPhoto();

  // The state and the widgets, for the frame's tests and the page's own.
  bool busy() const { return _busy; }
  const std::optional<QString>& message() const { return _message; }
  const std::optional<QString>& error() const { return _error; }
  const std::optional<QDate>& birthday() const { return _birthday; }
  tavrel::TextField* nameField() const { return _name; }
  tavrel::TextField* phoneField() const { return _phone; }
  tavrel::TextField* emailField() const { return _email; }
  tavrel::TextField* countryField() const { return _country; }
  tavrel::TextField* cityField() const { return _city; }
  tavrel::PageList* list() const { return _list; }
  QWidget* spinner() const { return _spinner; }
  tavrel::WrapText* title() const { return _title; }
  tavrel::CircleAvatar* avatar() const { return _avatar; }
  QAbstractButton* avatarButton() const { return _avatarButton; }
  QAbstractButton* pickPhotoButton() const;
  tavrel::ListTile* birthdayRow() const { return _birthdayRow; }
  QLabel* errorLine() const { return _errorLine; }
  QLabel* messageLine() const { return _messageLine; }
  QAbstractButton* saveButton() const;

  // A stored birthday as a date: the ISO 8601 date forms, with or without a time; none for a
  // text that is no date.
  static std::optional<QDate> readDate(const QString& text);

 private:
  // Fills the five fields and the date from the configured profile; the e-mail falls back to
  // the account's only when the page is first made.
  void fill(bool accountEmailFallback);
  // Makes the widgets show the current state (the page's "build").
  void refreshView();
  void applyMeasures();
  const UserProfile& profile() const;
  // The end of a save or a photo upload that the page, busy, has started as `step`: the frame
  // receives the saved profile; the page, while it is still shown, the "saved" line or the
  // failure's line, and it is no longer busy.
  QCoro::Task<> _finishSave(QCoro::Task<UserProfile> step, QString (*failureLine)(const std::exception&, const I18n&));

  std::optional<Config> _config;
  tavrel::TextField* _name;
  tavrel::TextField* _phone;
  tavrel::TextField* _email;
  tavrel::TextField* _country;
  tavrel::TextField* _city;
  std::optional<QDate> _birthday;
  bool _busy = false;
  std::optional<QString> _message;
  std::optional<QString> _error;
  ProfileStore _store;

  PageMeasures _measures;
  QStackedLayout* _stack;
  QWidget* _spinner;
  tavrel::PageList* _list;
  tavrel::WrapText* _title;
  QLabel* _lead;
  QSpacerItem* _leadGap;
  QAbstractButton* _avatarButton;
  tavrel::CircleAvatar* _avatar;
  tavrel::TextButton* _pickPhotoButton;
  tavrel::ListTile* _birthdayRow;
  QWidget* _calendarIcon;
  QLabel* _errorLine;
  QLabel* _messageLine;
  tavrel::FilledButton* _saveButton;
  // The profile whose picture the avatar shows.
  // The picture the avatar was last given, by its texts: a save hands a new profile object with
  // the same picture, which must not be decoded again.
  std::optional<std::pair<QString, QString>> _shownPhoto;
};

}  // namespace orvessa
