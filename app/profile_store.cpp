/*
 * Implements the profile's conversions, the process-wide pending slot, and the store's reads and
 * writes on users/{uid}. load first waits, for at most kHandOverLimit, while the slot says a
 * registration may concern this account. It then prefers a complete pending profile, else reads
 * the document, else creates one from the account. save and recordLogin both add the provider list
 * and lastLoginAt, and write as a merge. Each adds createdAt only after a fresh read finds none,
 * so a stored creation time is not replaced.
 */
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
  // A missing, invalid or null value gives the fallback, but an empty text stays empty. Any other
  // type, such as a number under "phone", throws ProfileFormatError naming the key.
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
  // No data counts as an empty map, so every field takes its fallback: empty, and fallbackEmail
  // for the e-mail.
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

// Empty texts are written too, so a save sets all nine fields.
DocumentData UserProfile::toMap(const QString& uid) const {
  return DocumentData{
      {QStringLiteral("uid"), uid},
      {QStringLiteral("name"), _f.name},
      {QStringLiteral("phone"), _f.phone},
      {QStringLiteral("email"), _f.email},
      {QStringLiteral("birthday"), _f.birthday},
      {QStringLiteral("country"), _f.country},
      {QStringLiteral("city"), _f.city},
      {QStringLiteral("address"), _f.address},
      {QStringLiteral("photoUrl"), _f.photoUrl},
      {QStringLiteral("photoData"), _f.photoData},
      {QStringLiteral("updatedAt"), serverTime()},
  };
}

UserProfile UserProfile::copyWith(const Changes& c) const {
  // Changes has no address, so the address is always this profile's.
  return UserProfile(Fields{
      c.name.value_or(_f.name),
      c.phone.value_or(_f.phone),
      c.email.value_or(_f.email),
      c.birthday.value_or(_f.birthday),
      c.country.value_or(_f.country),
      c.city.value_or(_f.city),
      _f.address,
      c.photoUrl.value_or(_f.photoUrl),
      c.photoData.value_or(_f.photoData),
  });
}

// The e-mail is not part of this check.
bool UserProfile::hasSignupDetails() const {
  return !isBlankText(_f.name) && !isBlankText(_f.phone) && !isBlankText(_f.birthday) && !isBlankText(_f.country) &&
         !isBlankText(_f.city);
}

std::optional<ProfilePhoto> UserProfile::photo() const {
  // Stored data wins over photoUrl. Data that fails to decode as base64, or as an image, gives
  // none rather than falling back to the address.
  if (!_f.photoData.isEmpty()) {
    const auto bytes = QByteArray::fromBase64Encoding(_f.photoData.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes) return std::nullopt;
    QImage image;
    if (!image.loadFromData(*bytes)) return std::nullopt;
    return ProfilePhoto{image, QUrl()};
  }
  if (_f.photoUrl.startsWith(QLatin1String("http"))) return ProfilePhoto{QImage(), QUrl(_f.photoUrl)};
  return std::nullopt;
}

// --- PendingProfileSlot --------------------------------------------------------------------

PendingProfileSlot::Registration PendingProfileSlot::beginRegistration() {
  // Whatever an earlier attempt left is not this account's.
  clear();
  // Counts registrations with no account id yet. While any exist, mustWaitFor holds every
  // account's load.
  ++_unresolved;
  Q_EMIT changed();
  return Registration(this);
}

void PendingProfileSlot::fill(const QString& uid, const UserProfile& profile) {
  _uid = uid;
  _profile = profile;
  Q_EMIT changed();
}

std::optional<UserProfile> PendingProfileSlot::takeFor(const QString& uid) {
  // A profile for another account, or an incomplete one, stays in the slot.
  if (!_profile || _uid != uid || !_profile->hasSignupDetails()) return std::nullopt;
  std::optional<UserProfile> taken = std::move(_profile);
  clear();
  return taken;
}

void PendingProfileSlot::clear() {
  _profile.reset();
  _uid.clear();
}

PendingProfileSlot::Registration::Registration(Registration&& other) noexcept
    : _slot(other._slot), _uid(std::move(other._uid)), _open(other._open) {
  // The moved-from registration is closed, so its destructor does not abandon the same hand-over.
  other._open = false;
}

PendingProfileSlot::Registration::~Registration() {
  if (_open) abandon();
}

// Only the first call counts. It moves the registration from the unresolved count to the
// per-account count. With two registrations open, after one call _unresolved is 1 and
// _reserved[uid] is 1, so every load still waits for the other.
void PendingProfileSlot::Registration::accountCreated(const QString& uid) {
  if (!_open || !_uid.isEmpty()) return;
  _uid = uid;
  --_slot->_unresolved;
  ++_slot->_reserved[uid];
  Q_EMIT _slot->changed();
}

void PendingProfileSlot::Registration::fill(const UserProfile& profile) {
  // Ignored before accountCreated and after the registration has ended. The reserved count drops,
  // with the key removed at zero, before the slot is filled and changed is emitted.
  if (!_open || _uid.isEmpty()) return;
  _open = false;
  if (--_slot->_reserved[_uid] <= 0) _slot->_reserved.remove(_uid);
  _slot->fill(_uid, profile);
}

void PendingProfileSlot::Registration::abandon() {
  if (!_open) return;
  _open = false;
  // Undoes whichever count the registration held, then empties the slot.
  if (_uid.isEmpty()) {
    --_slot->_unresolved;
  } else if (--_slot->_reserved[_uid] <= 0) {
    _slot->_reserved.remove(_uid);
  }
  _slot->clear();
  Q_EMIT _slot->changed();
}

// --- ProfileStore --------------------------------------------------------------------------

PendingProfileSlot ProfileStore::pendingProfile;

QString ProfileStore::_doc(const QString& uid) { return QStringLiteral("users/") + uid; }

std::optional<tavrel::Timestamp> ProfileStore::_authTime(const std::optional<QDateTime>& date) {
  if (!date || !date->isValid()) return std::nullopt;
  return tavrel::Timestamp::fromDateTime(date->toUTC());
}

// Provider ids "google.com", "password", "google.com", "firebase" give "google.com,password".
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
  // The deadline is fixed once, so all the waits together end after 120 seconds at most.
  const auto deadline = std::chrono::steady_clock::now() + PendingProfileSlot::kHandOverLimit;
  while (slot.mustWaitFor(user.uid)) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    // Each wait ends on changed or on the time left. The loop checks again because the change may
    // concern another account.
    co_await qCoro(&slot, &PendingProfileSlot::changed, left);
  }

  if (std::optional<UserProfile> pending = slot.takeFor(user.uid)) {
    // A blank e-mail is saved as the account's address. The profile returned is the pending one as
    // it was filled.
    const UserProfile stored = pending->email().isEmpty() ? pending->copyWith({.email = user.email}) : *pending;
    co_await save(user, stored);
    co_return *pending;
  }

  const auto doc = co_await CloudDatabase::get(_doc(user.uid));
  if (doc.exists) {
    try {
      // A failed login record is swallowed. A ProfileFormatError from fromMap below still reaches
      // the caller.
      co_await recordLogin(user);
    } catch (const std::exception&) {
      // A login that could not be recorded does not keep the customer out.
    }
    UserProfile profile = UserProfile::fromMap(doc.data, user.email);
    // Blanks are filled from the account only in the returned profile, not written here. The
    // address comes from the account only when both photo fields are empty.
    UserProfile::Changes blanks;
    if (profile.name().isEmpty()) blanks.name = user.displayName;
    if (profile.email().isEmpty()) blanks.email = user.email;
    if (profile.photoUrl().isEmpty() && profile.photoData().isEmpty()) blanks.photoUrl = user.photoUrl;
    co_return profile.copyWith(blanks);
  }

  // A new document holds the account's name, e-mail and picture address, with the other texts
  // empty. save adds createdAt.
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
    // The account's creation time is used when valid, otherwise the server time.
    const std::optional<tavrel::Timestamp> created = _authTime(user.creationTime);
    data.insert(QStringLiteral("createdAt"), created ? QVariant::fromValue(*created) : serverTime());
  }
  co_await CloudDatabase::set(_doc(user.uid), data, true);
}

QCoro::Task<UserProfile> ProfileStore::uploadPhoto(CloudUser user, QByteArray bytes, UserProfile profile) {
  const QString encoded = QString::fromLatin1(bytes.toBase64());
  // 600,000 bytes encode to exactly 800,000 characters and pass. 600,001 bytes give 800,004 and
  // throw before anything is written.
  if (encoded.size() > kMaxPhotoText) throw StateError("photo-too-large");
  // The address is cleared so the stored data is the picture.
  const UserProfile updated = profile.copyWith({.photoUrl = QString(), .photoData = encoded});
  co_await save(user, updated);
  co_return updated;
}

}  // namespace orvessa
