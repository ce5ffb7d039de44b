#pragma once
// The administrator console: the page pushed from Settings. It keeps the customer list behind a
// time-based one-time code: when admin/totp holds no usable secret it draws one, stores it and
// shows it as a QR code for an authenticator app; once a code is accepted it marks the record
// enrolled, reads the whole collection "users" and shows one card per customer, the most recent
// login first. Every opening asks for a code again.

#include <qcorotask.h>

#include <QCache>
#include <QImage>
#include <QList>
#include <QVariant>
#include <QWidget>
#include <optional>

#include "app/admin.h"
#include "app/i18n.h"
#include "tavrel/services/cloud/cloud_database.h"

class QAbstractButton;
class QLabel;
class QStackedLayout;

namespace tavrel {
class CircularProgress;
class QrCodeView;
class ScrollColumn;
class SelectableText;
class TextField;
class VirtualList;
}  // namespace tavrel

namespace orvessa {

// What the console takes from the machine besides the cloud; tests set their own clock.
struct AdminSeams {
  admin_detail::Clock clock = admin_detail::systemClock;
  static AdminSeams& current();
};

class AdminDashboard : public QWidget {
  Q_OBJECT

 public:
  // The side of the QR code, in logical pixels.
  static constexpr int kQrSide = 180;
  // The longest part of a stored text that a card shows, in UTF-16 units and in lines; the rest
  // is cut off behind "…", so a huge value cannot make a card a wall of text.
  static constexpr qsizetype kShownTextLimit = 300;
  static constexpr qsizetype kShownLineLimit = 3;

  // Starts preparing at once: reads (and when needed writes) admin/totp.
  explicit AdminDashboard(I18n i18n, QWidget* parent = nullptr);
  ~AdminDashboard() override;

  const I18n& i18n() const { return _i18n; }

  // The date-time text of a field value ("yyyy-MM-dd HH:mm" in local time), or empty.
  static QString _time(const QVariant& value);
  // The sign-in method text of comma-separated provider ids, in the language of `i18n`.
  static QString _providerLabel(const I18n& i18n, const QString& ids);
  // The avatar letter: the first character of the name (or, when it is blank, of the e-mail),
  // upper-cased; "?" when that text is empty.
  static QString _initial(const QString& name, const QString& email);
  // One line of a card: "label: value", an em dash for a blank value.
  static QString _row(const QString& label, const QString& value);
  // The path of the one-time-code record.
  static QString _totpDoc();
  // The record admin/totp as every write sets it whole: the secret, the flag, the administrator's
  // address and the server's time.
  static tavrel::DocumentData _totpRecord(const QString& secret, bool enrolled);
  // The enrolment URI for `secret`.
  static QString _otpauth(const QString& secret);

  // The Verify button's action.
  QCoro::Task<> _verify();

  // The state, as the page shows it.
  bool busy() const { return _busy; }
  bool unlocked() const { return _unlocked; }
  bool enrolled() const { return _enrolled; }
  const std::optional<QString>& secret() const { return _secret; }
  const std::optional<QString>& error() const { return _error; }
  const QList<tavrel::DocumentSnapshot>& users() const { return _users; }

  // The parts of the page, for tests and screenshots.
  tavrel::TextField* codeField() const { return _code; }
  QAbstractButton* verifyButton() const { return _verifyButton; }
  tavrel::QrCodeView* qrCode() const { return _qr; }
  QWidget* enrolmentBlock() const { return _enrolment; }
  QLabel* errorLabel() const { return _errorLabel; }
  tavrel::CircularProgress* spinner() const { return _spinner; }
  // The customer list once unlocked (null while there is none, or no customers).
  tavrel::VirtualList* usersList() const { return _list; }
  QLabel* emptyLabel() const { return _emptyLabel; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<> _prepare();
  QCoro::Task<> _loadUsers();
  // Makes the page show the current state.
  void build();
  QWidget* _gate();
  QWidget* _usersList();
  QWidget* _userCard(int index);
  void applyPadding();
  void requestThumbnail(int index, QString photoData, QWidget* avatar);

  I18n _i18n;
  tavrel::TextField* _code = nullptr;
  std::optional<QString> _secret;
  bool _enrolled = false;
  bool _unlocked = false;
  bool _busy = true;
  std::optional<QString> _error;
  QList<tavrel::DocumentSnapshot> _users;

  QStackedLayout* _stack = nullptr;
  tavrel::CircularProgress* _spinner = nullptr;
  QWidget* _spinnerPage = nullptr;
  tavrel::ScrollColumn* _gateView = nullptr;
  QWidget* _enrolment = nullptr;
  tavrel::QrCodeView* _qr = nullptr;
  tavrel::SelectableText* _secretText = nullptr;
  QLabel* _errorLabel = nullptr;
  QAbstractButton* _verifyButton = nullptr;
  QWidget* _listPage = nullptr;
  tavrel::VirtualList* _list = nullptr;
  QLabel* _emptyLabel = nullptr;
  // Avatar pictures already decoded, by position in _users; cost in bytes.
  QCache<int, QImage> _thumbnails;
};

}  // namespace orvessa
