#include "app/profile_store.h"

#include <qcorosignal.h>

#include <QTimeZone>

#include "app/text_util.h"
#include "tavrel/services/cloud/cloud_database.h"

namespace orvessa {

using tavrel::CloudDatabase;
using tavrel::CloudUser;
using tavrel::DocumentData;
using tavrel::FieldValue;

namespace {

QVariant serverTime() { return QVariant::fromValue(FieldValue::serverTimestamp()); }

// The text under `key`; `fallback` when the key is missing or holds null.
QString textField(const DocumentData& map, const QString& key, const QString& fallback) {
  const auto it = map.constFind(key);
  if (it == map.cend() || !it->isValid() || it->isNull()) return fallback;
  if (it->metaType().id() != QMetaType::QString) {
    throw ProfileFormatError(QStringLiteral("The profile field %1 holds no text.").arg(key).toStdString());
  }
  return it->toString();
}

bool holdsValue(const DocumentData& map, const QString& key) {
  const auto it = map.constFind(key);
  return it != map.cend() && it->isValid() && !it->isNull();
}

// What every save and every recorded login writes besides its own fields.
DocumentData loginFields(const CloudUser& user) {
  DocumentData data;
  const QString providers = ProfileStore::authProviders(user);
  if (!providers.isEmpty()) data.insert(QStringLiteral("provider"), providers);
  data.insert(QStringLiteral("lastLoginAt"), serverTime());
  return data;
}

// Whether users/{uid} holds no createdAt yet, read right before the write that may add one.
QCoro::Task<bool> lacksCreatedAt(QString uid) {
  const auto doc = co_await CloudDatabase::get(ProfileStore::_doc(uid));
  co_return !doc.exists || !holdsValue(doc.data, QStringLiteral("createdAt"));
}

}  // namespace

// --- UserProfile ---------------------------------------------------------------------------

UserProfile UserProfile::fromMap(const std::optional<DocumentData>& map, const QString& fallbackEmail) {
  const DocumentData data = map.value_or(DocumentData());
  const QString none;
  return UserProfile(Fields{
      textField(data, QStringLiteral("name"), none),
      textField(data, QStringLiteral("phone"), none),
      textField(data, QStringLiteral("email"), fallbackEmail),
      textField(data, QStringLiteral("birthday"), none),
      textField(data, QStringLiteral("country"), none),
      textField(data, QStringLiteral("city"), none),
      textField(data, QStringLiteral("address"), none),
      textField(data, QStringLiteral("photoUrl"), none),
      textField(data, QStringLiteral("photoData"), none),
  });
}

DocumentData UserProfile::toMap(const QString& uid) const {
  return DocumentData{
      {QStringLiteral("uid"), uid},
      {QStringLiteral("name"), f_.name},
      {QStringLiteral("phone"), f_.phone},
      {QStringLiteral("email"), f_.email},
      {QStringLiteral("birthday"), f_.birthday},
      {QStringLiteral("country"), f_.country},
      {QStringLiteral("city"), f_.city},
      {QStringLiteral("address"), f_.address},
      {QStringLiteral("photoUrl"), f_.photoUrl},
      {QStringLiteral("photoData"), f_.photoData},
      {QStringLiteral("updatedAt"), serverTime()},
  };
}

UserProfile UserProfile::copyWith(const Changes& c) const {
  return UserProfile(Fields{
      c.name.value_or(f_.name),
      c.phone.value_or(f_.phone),
      c.email.value_or(f_.email),
      c.birthday.value_or(f_.birthday),
      c.country.value_or(f_.country),
      c.city.value_or(f_.city),
      f_.address,
      c.photoUrl.value_or(f_.photoUrl),
      c.photoData.value_or(f_.photoData),
  });
}

bool UserProfile::hasSignupDetails() const {
  return !isBlankText(f_.name) && !isBlankText(f_.phone) && !isBlankText(f_.birthday) && !isBlankText(f_.country) &&
         !isBlankText(f_.city);
}

std::optional<ProfilePhoto> UserProfile::photo() const {
  if (!f_.photoData.isEmpty()) {
    const auto bytes = QByteArray::fromBase64Encoding(f_.photoData.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes) return std::nullopt;
    QImage image;
    if (!image.loadFromData(*bytes)) return std::nullopt;
    return ProfilePhoto{image, QUrl()};
  }
  if (f_.photoUrl.startsWith(QLatin1String("http"))) return ProfilePhoto{QImage(), QUrl(f_.photoUrl)};
  return std::nullopt;
}

// --- PendingProfileSlot --------------------------------------------------------------------

PendingProfileSlot::Registration PendingProfileSlot::beginRegistration() {
  // Whatever an earlier attempt left is not this account's.
  clear();
  ++unresolved_;
  Q_EMIT changed();
  return Registration(this);
}

void PendingProfileSlot::fill(const QString& uid, const UserProfile& profile) {
  uid_ = uid;
  profile_ = profile;
  Q_EMIT changed();
}

std::optional<UserProfile> PendingProfileSlot::takeFor(const QString& uid) {
  if (!profile_ || uid_ != uid || !profile_->hasSignupDetails()) return std::nullopt;
  std::optional<UserProfile> taken = std::move(profile_);
  clear();
  return taken;
}

void PendingProfileSlot::clear() {
  profile_.reset();
  uid_.clear();
}

PendingProfileSlot::Registration::Registration(Registration&& other) noexcept
    : slot_(other.slot_), uid_(std::move(other.uid_)), open_(other.open_) {
  other.open_ = false;
}

PendingProfileSlot::Registration::~Registration() {
  if (open_) abandon();
}

void PendingProfileSlot::Registration::accountCreated(const QString& uid) {
  if (!open_ || !uid_.isEmpty()) return;
  uid_ = uid;
  --slot_->unresolved_;
  ++slot_->reserved_[uid];
  Q_EMIT slot_->changed();
}

void PendingProfileSlot::Registration::fill(const UserProfile& profile) {
  if (!open_ || uid_.isEmpty()) return;
  open_ = false;
  if (--slot_->reserved_[uid_] <= 0) slot_->reserved_.remove(uid_);
  slot_->fill(uid_, profile);
}

void PendingProfileSlot::Registration::abandon() {
  if (!open_) return;
  open_ = false;
  if (uid_.isEmpty()) {
    --slot_->unresolved_;
  } else if (--slot_->reserved_[uid_] <= 0) {
    slot_->reserved_.remove(uid_);
  }
  slot_->clear();
  Q_EMIT slot_->changed();
}

// --- ProfileStore --------------------------------------------------------------------------

PendingProfileSlot ProfileStore::pendingProfile;

QString ProfileStore::_doc(const QString& uid) { return QStringLiteral("users/") + uid; }

std::optional<tavrel::Timestamp> ProfileStore::_authTime(const std::optional<QDateTime>& date) {
  if (!date || !date->isValid()) return std::nullopt;
  return tavrel::Timestamp::fromDateTime(date->toUTC());
}

QString ProfileStore::authProviders(const CloudUser& user) {
  QStringList ids;
  for (const tavrel::UserInfo& info : user.providerData) {
    if (info.providerId.isEmpty() || info.providerId == QLatin1String("firebase")) continue;
    if (!ids.contains(info.providerId)) ids.append(info.providerId);
  }
  return ids.join(QLatin1Char(','));
}

QCoro::Task<UserProfile> ProfileStore::load(CloudUser user) {
  // A registration of this account may still be filling the slot.
  PendingProfileSlot& slot = pendingProfile;
  const auto deadline = std::chrono::steady_clock::now() + PendingProfileSlot::kHandOverLimit;
  while (slot.mustWaitFor(user.uid)) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    co_await qCoro(&slot, &PendingProfileSlot::changed, left);
  }

  if (std::optional<UserProfile> pending = slot.takeFor(user.uid)) {
    const UserProfile stored = pending->email().isEmpty() ? pending->copyWith({.email = user.email}) : *pending;
    co_await save(user, stored);
    co_return *pending;
  }

  const auto doc = co_await CloudDatabase::get(_doc(user.uid));
  if (doc.exists) {
    try {
      co_await recordLogin(user);
    } catch (const std::exception&) {
      // A login that could not be recorded does not keep the customer out.
    }
    UserProfile profile = UserProfile::fromMap(doc.data, user.email);
    UserProfile::Changes blanks;
    if (profile.name().isEmpty()) blanks.name = user.displayName;
    if (profile.email().isEmpty()) blanks.email = user.email;
    if (profile.photoUrl().isEmpty() && profile.photoData().isEmpty()) blanks.photoUrl = user.photoUrl;
    co_return profile.copyWith(blanks);
  }

  const UserProfile fresh(
      UserProfile::Fields{.name = user.displayName, .email = user.email, .photoUrl = user.photoUrl});
  co_await save(user, fresh);
  co_return fresh;
}

QCoro::Task<> ProfileStore::save(CloudUser user, UserProfile profile) {
  DocumentData data = profile.toMap(user.uid);
  data.insert(loginFields(user));
  if (co_await lacksCreatedAt(user.uid)) data.insert(QStringLiteral("createdAt"), serverTime());
  co_await CloudDatabase::set(_doc(user.uid), data, true);
}

QCoro::Task<> ProfileStore::recordLogin(CloudUser user) {
  DocumentData data = loginFields(user);
  if (co_await lacksCreatedAt(user.uid)) {
    const std::optional<tavrel::Timestamp> created = _authTime(user.creationTime);
    data.insert(QStringLiteral("createdAt"), created ? QVariant::fromValue(*created) : serverTime());
  }
  co_await CloudDatabase::set(_doc(user.uid), data, true);
}

QCoro::Task<UserProfile> ProfileStore::uploadPhoto(CloudUser user, QByteArray bytes, UserProfile profile) {
  const QString encoded = QString::fromLatin1(bytes.toBase64());
  if (encoded.size() > kMaxPhotoText) throw StateError("photo-too-large");
  const UserProfile updated = profile.copyWith({.photoUrl = QString(), .photoData = encoded});
  co_await save(user, updated);
  co_return updated;
}

}  // namespace orvessa
