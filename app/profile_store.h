#pragma once
// A customer's profile: the nine texts of the document users/{uid}, their conversion to and
// from that document, and the store that loads, saves and records logins on it. The pending
// slot hands a registration's profile to the load that the new sign-in starts.

#include <qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <chrono>
#include <optional>
#include <stdexcept>

#include "tavrel/services/cloud/cloud_auth.h"
#include "tavrel/services/cloud/cloud_values.h"

namespace orvessa {

// A failure of the app's own state checks, such as "photo-too-large".
class StateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A stored profile field that holds something other than a text.
class ProfileFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The picture a profile shows: decoded from the document, or to be loaded from an address.
struct ProfilePhoto {
  QImage image;  // set for a picture stored in the document
  QUrl url;      // set for a picture at an address
};

class UserProfile {
 public:
  struct Fields {
    QString name, phone, email, birthday, country, city, address, photoUrl, photoData;
    friend bool operator==(const Fields&, const Fields&) = default;
  };
  // Every parameter of copyWith: a field given replaces the profile's one.
  struct Changes {
    std::optional<QString> name, phone, email, birthday, country, city, photoUrl, photoData;
  };

  // The placeholder: all nine texts empty.
  UserProfile() = default;
  explicit UserProfile(Fields fields) : _f(std::move(fields)) {}

  // The profile of a document's data (none counts as empty); a missing or null `email` is
  // `fallbackEmail`. Throws ProfileFormatError when a field holds something other than a text.
  static UserProfile fromMap(const std::optional<tavrel::DocumentData>& map, const QString& fallbackEmail);
  // The data of a save: uid, the nine texts and updatedAt as server time.
  tavrel::DocumentData toMap(const QString& uid) const;
  // The address is always carried over.
  UserProfile copyWith(const Changes& changes) const;
  // Name, phone, birthday, country and city each non-blank.
  bool hasSignupDetails() const;
  // The stored picture when there is one (whatever photoUrl holds), else the address when it
  // starts with "http", else none. Stored bytes that are no picture give none.
  std::optional<ProfilePhoto> photo() const;

  const QString& name() const { return _f.name; }
  const QString& phone() const { return _f.phone; }
  const QString& email() const { return _f.email; }
  const QString& birthday() const { return _f.birthday; }
  const QString& country() const { return _f.country; }
  const QString& city() const { return _f.city; }
  const QString& address() const { return _f.address; }
  const QString& photoUrl() const { return _f.photoUrl; }
  const QString& photoData() const { return _f.photoData; }

  friend bool operator==(const UserProfile&, const UserProfile&) = default;

 private:
  Fields _f;
};

// The process-wide slot through which a registration, or the sign-up details screen, hands its
// complete profile to the next load of that account.
//
// Creating an account signs it in at once, so the gate's load may start before the registration
// has filled the slot. A registration therefore announces itself first; a load then waits until
// the registration is settled: for the account it created, until its profile is in the slot; for
// other accounts, only until the new account's id is known. A registration that ends without a
// profile (the creation failed, gave no user, or a later step failed) leaves the slot empty, and
// the waiting load goes on as if there had been none.
class PendingProfileSlot : public QObject {
  Q_OBJECT

 public:
  // One registration in progress. Ends with fill(); dropped without it, it empties the slot.
  class Registration {
   public:
    Registration(Registration&& other) noexcept;
    Registration& operator=(Registration&&) = delete;
    Registration(const Registration&) = delete;
    ~Registration();

    // The account now exists: only its own load waits from here on.
    void accountCreated(const QString& uid);
    // Puts the registered profile in the slot for the created account and ends the hand-over.
    void fill(const UserProfile& profile);
    // Ends the hand-over without a profile; the slot is emptied.
    void abandon();

   private:
    friend class PendingProfileSlot;
    explicit Registration(PendingProfileSlot* slot) : _slot(slot) {}
    PendingProfileSlot* _slot;
    QString _uid;
    bool _open = true;
  };

  // Announces a registration; call it before the account is created.
  Registration beginRegistration();
  // Fills the slot with the complete profile of the signed-in account `uid`, right before that
  // profile is saved. A later filling replaces an earlier one.
  void fill(const QString& uid, const UserProfile& profile);

  // What the slot holds, if anything, and for which account.
  const std::optional<UserProfile>& profile() const { return _profile; }
  const QString& uid() const { return _uid; }

  // Whether a load of `uid` must still wait for a registration.
  bool mustWaitFor(const QString& uid) const { return _unresolved > 0 || _reserved.contains(uid); }
  // Takes the profile when it is for `uid` and complete; otherwise leaves the slot as it is.
  std::optional<UserProfile> takeFor(const QString& uid);

  // How long a load waits for a registration at most; each of the registration's own steps
  // has a shorter limit, so this only ends a wait for a registration that was lost.
  static constexpr std::chrono::seconds kHandOverLimit{120};

 Q_SIGNALS:
  // A registration progressed or ended, or the slot was filled.
  void changed();

 private:
  void clear();

  std::optional<UserProfile> _profile;
  QString _uid;
  int _unresolved = 0;
  // Accounts created by a registration that has not filled the slot yet, with their count.
  QHash<QString, int> _reserved;
};

class ProfileStore {
 public:
  ProfileStore() = default;

  static PendingProfileSlot pendingProfile;

  // The profile of the signed-in account; creates the document when there is none.
  QCoro::Task<UserProfile> load(tavrel::CloudUser user);
  // Writes the profile to users/{uid} as a merge; completes with the write.
  QCoro::Task<> save(tavrel::CloudUser user, UserProfile profile);
  // Records a login on users/{uid}.
  QCoro::Task<> recordLogin(tavrel::CloudUser user);
  // Stores the bytes as the profile's picture and saves it; throws StateError
  // "photo-too-large" beyond 600,000 bytes, with nothing written.
  QCoro::Task<UserProfile> uploadPhoto(tavrel::CloudUser user, QByteArray bytes, UserProfile profile);

  // The account's provider ids without empty ones and "firebase", each once, joined by ",".
  static QString authProviders(const tavrel::CloudUser& user);
  static std::optional<tavrel::Timestamp> _authTime(const std::optional<QDateTime>& date);
  static QString _doc(const QString& uid);

  // The longest photo text a profile stores (what 600,000 bytes encode to).
  static constexpr qsizetype kMaxPhotoText = 800000;
};

}  // namespace orvessa
