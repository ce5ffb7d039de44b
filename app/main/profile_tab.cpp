#include "app/main/profile_tab.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/app_icons.h"
#include "app/avatar_photo.h"
#include "app/layout.h"
#include "app/main/app_dates.h"
#include "app/main/async.h"
#include "app/main/failure_text.h"
#include "app/main/palette.h"
#include "app/text_util.h"
#include "tavrel/services/platform/file_picker.h"
#include "tavrel/ui/controls/avatar.h"
#include "tavrel/ui/controls/buttons.h"
#include "tavrel/ui/controls/circular_progress.h"
#include "tavrel/ui/controls/list_tile.h"
#include "tavrel/ui/controls/page_list.h"
#include "tavrel/ui/controls/text_field.h"
#include "tavrel/ui/controls/wrap_text.h"

namespace orvessa {
namespace {

constexpr QRgb kErrorRed = 0xFFF44336;
constexpr int kFieldGap = 12;
constexpr int kLeadGap = 6;
constexpr int kLineGap = 8;
constexpr qreal kFieldRadius = 12;
constexpr int kAvatarIcon = 28;
// What ProfileStore accepts at most; a larger file is refused there, before any picture check.
constexpr qsizetype kMaxPhotoBytes = 600000;

// The avatar as a button: the circle is the whole target, the button paints nothing itself.
class AvatarButton : public QAbstractButton {
 public:
  explicit AvatarButton(tavrel::CircleAvatar* avatar, QWidget* parent) : QAbstractButton(parent), _avatar(avatar) {
    avatar->setParent(this);
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override { return _avatar->sizeHint(); }
  void sync() {
    updateGeometry();
    _avatar->setGeometry(rect());
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QAbstractButton::resizeEvent(event);
    _avatar->setGeometry(rect());
  }
  void paintEvent(QPaintEvent*) override {}

 private:
  tavrel::CircleAvatar* _avatar;
};

tavrel::TextField* input(tavrel::InputKind kind, QWidget* parent) {
  auto* field = new tavrel::TextField(QString(), parent);
  tavrel::FieldLook look;
  look.cornerRadius = kFieldRadius;
  field->setLook(look);
  field->setInputKind(kind);
  return field;
}

QString dateText(QDate date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

// Whether the bytes are a picture that can be shown.
// Whether the bytes start as a picture format Qt reads; only the header is looked at.
bool isPicture(const QByteArray& bytes) {
  if (bytes.isEmpty()) return false;
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer);
  return reader.canRead();
}

// A chosen file that is not a picture: refused before anything is written, since it would be
// stored and then show nothing (and an empty one would remove the photo) under a "saved" line.
class NotAPicture : public std::runtime_error {
 public:
  NotAPicture() : std::runtime_error("not a picture") {}
};

// The page's own line for such a file (the translation tables hold no text for it), by the
// same language rule as the tables: only "ar" and "he" select Arabic and Hebrew.
QString notAPictureText(const I18n& i18n) {
  if (i18n.lang == QLatin1String("ar")) return QStringLiteral("الملف المختار ليس صورة يمكن عرضها. اختار ملف صورة.");
  if (i18n.lang == QLatin1String("he")) return QStringLiteral("הקובץ שנבחר אינו תמונה שאפשר להציג. בחרו קובץ תמונה.");
  return QStringLiteral("The chosen file is not a picture that can be shown. Pick an image file.");
}

// The line for a failed photo upload: the page's own texts for a file that is no picture or is
// too large, else the failure's own text.
QString photoFailureText(const std::exception& error, const I18n& i18n) {
  if (dynamic_cast<const NotAPicture*>(&error)) return notAPictureText(i18n);
  const QString text = failureText(error);
  return text.contains(QLatin1String("photo-too-large")) ? i18n.t(QStringLiteral("photoTooLarge")) : text;
}

QString saveFailureText(const std::exception& error, const I18n&) { return failureText(error); }

// The form's save, ending in the profile it saved.
QCoro::Task<UserProfile> saveForm(ProfileStore store, tavrel::CloudUser user, UserProfile profile) {
  co_await store.save(user, profile);
  co_return profile;
}

// The photo upload, refused before anything is written when the file is no picture.
QCoro::Task<UserProfile> uploadPicture(ProfileStore store, tavrel::CloudUser user, QByteArray bytes,
                                       UserProfile current) {
  if (bytes.size() <= kMaxPhotoBytes && !isPicture(bytes)) throw NotAPicture();
  co_return co_await store.uploadPhoto(user, bytes, current);
}

}  // namespace

const QStringList ProfileTab::kPhotoExtensions = {
    QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
    QStringLiteral("bmp"), QStringLiteral("webp"), QStringLiteral("gif"),
    QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("apng")};

std::optional<QDate> ProfileTab::readDate(const QString& text) {
  const QString trimmed = trimText(text);
  if (trimmed.isEmpty()) return std::nullopt;
  QDate date = QDate::fromString(trimmed, Qt::ISODate);
  if (!date.isValid()) date = QDate::fromString(trimmed, QStringLiteral("yyyyMMdd"));
  if (!date.isValid()) {
    // A date with a time of day: the day as written, whatever the zone.
    const QDateTime moment = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (moment.isValid()) date = QDate::fromString(trimmed.left(10), Qt::ISODate);
  }
  if (!date.isValid()) return std::nullopt;
  return date;
}

ProfileTab::ProfileTab(Config config, QWidget* parent) : QWidget(parent), _measures(PageMeasures::of(this)) {
  setObjectName(QStringLiteral("profileTab"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  _config.emplace(std::move(config));
  _stack = new QStackedLayout(this);

  _spinner = new QWidget(this);
  _spinner->setObjectName(QStringLiteral("profileLoading"));
  auto* spinnerLayout = new QVBoxLayout(_spinner);
  spinnerLayout->addWidget(new tavrel::CircularProgress(_spinner), 0, Qt::AlignCenter);
  _stack->addWidget(_spinner);

  _list = pageList(_measures, this);
  _stack->addWidget(_list);
  QWidget* column = _list->columnWidget();

  _title = new tavrel::WrapText(QString(), column);
  _title->setObjectName(QStringLiteral("profileTitle"));
  QFont titleFont = _title->font();
  titleFont.setPixelSize(kPageTitlePixels);
  titleFont.setWeight(QFont::Bold);
  _title->setFont(titleFont);
  _list->addWidget(_title);
  _list->addSpacing(kLeadGap);
  _lead = hintText(QString(), 0, column);
  _lead->setObjectName(QStringLiteral("profileLead"));
  _list->addWidget(_lead);
  _leadGap = new QSpacerItem(0, _measures.sectionGap, QSizePolicy::Minimum, QSizePolicy::Fixed);
  _list->column()->addSpacerItem(_leadGap);

  _avatar = new tavrel::CircleAvatar(_measures.wide ? 42 : 48);
  _avatar->setObjectName(QStringLiteral("profileAvatar"));
  _avatar->setBackground(QColor::fromRgba(brand::kBrand));
  _avatar->setCentre(new AppIcon(QStringLiteral("profile"), QColor(Qt::white), kAvatarIcon));
  _avatarButton = new AvatarButton(_avatar, column);
  _avatarButton->setObjectName(QStringLiteral("avatarButton"));
  connect(_avatarButton, &QAbstractButton::clicked, this, [this] { detach(_pickPhoto()); });
  _list->addWidget(_avatarButton, Qt::AlignHCenter);

  _pickPhotoButton = new tavrel::TextButton(QString(), column);
  _pickPhotoButton->setObjectName(QStringLiteral("pickPhoto"));
  _pickPhotoButton->setCursor(Qt::PointingHandCursor);
  connect(_pickPhotoButton, &QAbstractButton::clicked, this, [this] { detach(_pickPhoto()); });
  _list->addWidget(_pickPhotoButton, Qt::AlignHCenter);
  _list->addSpacing(kFieldGap);

  const auto addInput = [this, column](tavrel::InputKind kind, const char* name) {
    tavrel::TextField* field = input(kind, column);
    field->setObjectName(QString::fromLatin1(name));
    _list->addWidget(field);
    _list->addSpacing(kFieldGap);
    return field;
  };
  _name = addInput(tavrel::InputKind::plain, "name");
  _phone = addInput(tavrel::InputKind::phone, "phone");
  _email = addInput(tavrel::InputKind::email, "email");

  _birthdayRow = new tavrel::ListTile(QString(), QString(), column);
  _birthdayRow->setObjectName(QStringLiteral("birthday"));
  _calendarIcon = new AppIcon(QStringLiteral("calendar"), std::nullopt, _measures.tileIcon);
  _birthdayRow->setTrailing(_calendarIcon);
  // Also while a save runs: the date goes with the next one.
  connect(_birthdayRow, &QAbstractButton::clicked, this, [this] { detach(_pickBirthday()); });
  _list->addWidget(_birthdayRow);

  _country = addInput(tavrel::InputKind::plain, "country");
  _city = addInput(tavrel::InputKind::plain, "city");

  _errorLine = pageText(QString(), 0, QFont::Normal, column, QColor::fromRgba(kErrorRed));
  _errorLine->setObjectName(QStringLiteral("profileError"));
  _list->addWidget(_errorLine);
  _messageLine = pageText(QString(), 0, QFont::DemiBold, column, QColor::fromRgba(brand::kBrand));
  _messageLine->setObjectName(QStringLiteral("profileMessage"));
  _list->addWidget(_messageLine);
  _list->addSpacing(kLineGap);

  _saveButton = brandButton(QString(), column);
  _saveButton->setObjectName(QStringLiteral("save"));
  tavrel::ButtonLook look = _saveButton->look();
  look.disabledFill = QColor::fromRgba(brand::kBrand);
  look.disabledLabel = brand::whiteAt(0.7);
  _saveButton->setLook(look);
  _saveButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(_saveButton, &QAbstractButton::clicked, this, [this] { detach(_save()); });
  _list->addWidget(_saveButton);

  new ViewWidthWatcher(this, [this] { applyMeasures(); });
  fill(true);
  refreshView();
}

const UserProfile& ProfileTab::profile() const {
  static const UserProfile empty;
  return _config->profile ? *_config->profile : empty;
}

QAbstractButton* ProfileTab::pickPhotoButton() const { return _pickPhotoButton; }
QAbstractButton* ProfileTab::saveButton() const { return _saveButton; }

void ProfileTab::configure(Config config) {
  const bool sameProfile = config.profile == _config->profile;
  _config.emplace(std::move(config));
  // A rebuild for the language, the theme or the update flag hands the same object: the edits
  // stay. A load that ended, or a save, hands a new one: the fields show what is stored.
  if (!sameProfile) fill(false);
  refreshView();
}

void ProfileTab::fill(bool accountEmailFallback) {
  const UserProfile& p = profile();
  _name->setText(p.name());
  _phone->setText(p.phone());
  QString email = p.email();
  if (email.isEmpty() && accountEmailFallback) email = _config->user.email;
  _email->setText(email);
  _country->setText(p.country());
  _city->setText(p.city());
  _birthday = p.birthday().isEmpty() ? std::nullopt : readDate(p.birthday());
}

void ProfileTab::applyMeasures() {
  const PageMeasures measures = PageMeasures::of(this);
  if (measures == _measures) return;
  _measures = measures;
  setPageInsets(_list, _measures);
  _leadGap->changeSize(0, _measures.sectionGap, QSizePolicy::Minimum, QSizePolicy::Fixed);
  // The narrow view shows the larger circle.
  _avatar->setRadius(_measures.wide ? 42 : 48);
  static_cast<AvatarButton*>(_avatarButton)->sync();
  static_cast<AppIcon*>(_calendarIcon)->setIconSize(_measures.tileIcon);
  _list->column()->invalidate();
}

void ProfileTab::refreshView() {
  const Config& c = *_config;
  const I18n& i18n = c.i18n;
  _stack->setCurrentWidget(c.loading ? _spinner : static_cast<QWidget*>(_list));

  const QString name = trimText(_name->text());
  _title->setText(name.isEmpty() ? i18n.t(QStringLiteral("profile")) : i18n.helloName(name));
  _lead->setText(i18n.t(QStringLiteral("profileLead")));

  // Decoding a stored picture is not free: only another picture is shown anew.
  const std::pair<QString, QString> photo{profile().photoData(), profile().photoUrl()};
  if (_shownPhoto != photo) {
    AvatarPhoto::showProfile(_avatar, profile());
    _shownPhoto = photo;
  }
  _avatarButton->setAccessibleName(i18n.t(QStringLiteral("pickPhoto")));
  _avatarButton->setEnabled(!_busy);
  _pickPhotoButton->setText(i18n.t(QStringLiteral("pickPhoto")));
  _pickPhotoButton->setEnabled(!_busy);

  _name->setLabel(i18n.t(QStringLiteral("fullName")));
  _phone->setLabel(i18n.t(QStringLiteral("phone")));
  _email->setLabel(i18n.t(QStringLiteral("email")));
  _country->setLabel(i18n.t(QStringLiteral("country")));
  _city->setLabel(i18n.t(QStringLiteral("city")));
  _birthdayRow->setTitle(i18n.t(QStringLiteral("birthday")));
  _birthdayRow->setSubtitle(_birthday ? formatAppDate(i18n, *_birthday) : QStringLiteral("\u2014"));

  _errorLine->setText(_error.value_or(QString()));
  _errorLine->setVisible(_error.has_value());
  _messageLine->setText(_message.value_or(QString()));
  _messageLine->setVisible(_message.has_value());

  _saveButton->setText(i18n.t(_busy ? QStringLiteral("uploading") : QStringLiteral("save")));
  _saveButton->setEnabled(!_busy);
  _saveButton->updateGeometry();
}

UserProfile ProfileTab::_current() const {
  const UserProfile& p = profile();
  return UserProfile(UserProfile::Fields{
      .name = trimText(_name->text()),
      .phone = trimText(_phone->text()),
      .email = trimText(_email->text()),
      .birthday = _birthday ? dateText(*_birthday) : QString(),
      .country = trimText(_country->text()),
      .city = trimText(_city->text()),
      .address = p.address(),
      .photoUrl = p.photoUrl(),
      .photoData = p.photoData(),
  });
}

QCoro::Task<> ProfileTab::_save() {
  if (_busy) co_return;
  _busy = true;
  _error.reset();
  _message.reset();
  refreshView();
  co_await _finishSave(saveForm(_store, _config->user, _current()), saveFailureText);
}

QCoro::Task<> ProfileTab::_finishSave(QCoro::Task<UserProfile> step,
                                      QString (*failureLine)(const std::exception&, const I18n&)) {
  QPointer<ProfileTab> self(this);
  // What the step needs lives here, not on the page: the page may go while it runs, and the
  // frame must still receive the saved profile.
  const auto onSaved = _config->onSaved;
  try {
    const UserProfile saved = co_await std::move(step);
    if (onSaved) onSaved(std::make_shared<const UserProfile>(saved));
    if (self) self->_message = self->_config->i18n.t(QStringLiteral("saved"));
  } catch (const std::exception& e) {
    if (self) self->_error = failureLine(e, self->_config->i18n);
  }
  if (!self) co_return;
  _busy = false;
  refreshView();
}

QCoro::Task<> ProfileTab::_pickBirthday() {
  QPointer<ProfileTab> self(this);
  const std::optional<QDate> picked = co_await pickAppDate(this, _config->i18n, _birthday);
  if (!self || !picked) co_return;
  _birthday = *picked;
  refreshView();
}

QCoro::Task<> ProfileTab::_pickPhoto() {
  if (_busy) co_return;
  QPointer<ProfileTab> self(this);
  std::optional<QByteArray> bytes;
  try {
    // On this platform the picker applies neither the size limit nor the quality it is asked
    // for: it hands over the chosen file as it is.
    bytes = co_await tavrel::FilePicker::openFile(QStringLiteral("Images"), kPhotoExtensions);
  } catch (const std::exception& e) {
    // The file could not be read (removed after it was chosen, say).
    if (self) {
      self->_error = failureText(e);
      self->refreshView();
    }
    co_return;
  }
  if (!bytes || !self) co_return;
  _busy = true;
  _error.reset();
  refreshView();
  co_await _finishSave(uploadPicture(_store, _config->user, *bytes, _current()), photoFailureText);
}

}  // namespace orvessa
