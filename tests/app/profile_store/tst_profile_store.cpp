// The profile model, and the store against localcloud, checked on the stored documents.

#include <qcorosignal.h>

#include <QBuffer>
#include <QImage>
#include <QTest>

#include "app/profile_store.h"
#include "support/cloud_session.h"
#include "support/localcloud_fixture.h"
#include "support/profiles.h"
#include "tavrel/services/cloud/cloud_auth.h"
#include "tavrel/services/cloud/cloud_database.h"

using orvessa::ProfileStore;
using orvessa::UserProfile;
using tavrel::CloudAuth;
using tavrel::CloudDatabase;
using tavrel::CloudUser;
using tavrel::DocumentData;
using tavrel::Timestamp;
using orvessa::test::completeProfile;
using tavrel::testing::await;

namespace {

QString pngBase64() {
  QImage image(2, 2, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return QString::fromLatin1(bytes.toBase64());
}

// Reads the profile document straight from the database, at the path the store itself uses, so
// that assertions check what was actually written rather than what load returned.
DocumentData stored(const QString& uid) { return await(CloudDatabase::get(ProfileStore::_doc(uid))).data; }

// QVariant::value returns a default Timestamp when the key is missing or holds another type, so
// two missing stamps would compare equal; isStamp is used where the presence of a stamp matters.
Timestamp stamp(const DocumentData& data, const char* key) { return data.value(QLatin1String(key)).value<Timestamp>(); }

// The stored type must match exactly, so a null value, a string or a missing key all count as not
// a timestamp.
bool isStamp(const DocumentData& data, const char* key) {
  return data.value(QLatin1String(key)).metaType() == QMetaType::fromType<Timestamp>();
}

// The user is taken by value, so the caller's copy keeps its providers. One entry is appended per
// id, in the order given and with duplicates kept, and only the first field of each entry is set.
CloudUser withProviders(CloudUser user, const QStringList& ids) {
  user.providerData.clear();
  for (const QString& id : ids) user.providerData.append({id, {}, {}, {}, {}});
  return user;
}

}  // namespace

// The model tests need no server. The store tests rely on initTestCase having started localcloud,
// and most of them sign up a fresh account so that their documents do not collide.
class ProfileStoreTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The model alone.
  void hasSignupDetails_data();
  void hasSignupDetails();
  void fromMapTakesTextsOnly_data();
  void fromMapTakesTextsOnly();
  void copyWithCarriesTheAddress();
  void photo_data();
  void photo();
  void authProviders_data();
  void authProviders();

  // The store against localcloud.
  void initTestCase();
  void cleanup();
  void firstLoadWritesTheDefaultProfile();
  void blanksAreFilledOnLoadButNotWrittenBack();
  void storedPhotoBeatsTheAccountPhoto();
  void createdAtIsNeverOverwritten();
  void createdAtFromSaveAndFromRecordLogin();
  void providerField();
  void photoSizeLimit_data();
  void photoSizeLimit();
  void pendingProfileIsUsedByExactlyOneLoad();
  void pendingProfileOfAnotherAccountStays();
  void registrationHandOverEndsOnTheRegisteredProfile();
  void failedRegistrationLeavesNothing();

 private:
  // Owns the local emulator for the whole run; it is created and started once in initTestCase.
  std::unique_ptr<orvessa::test::LocalcloudFixture> _localcloud;
  // Stays null if the emulator fails to start, which cleanup uses to skip signing out.
  std::unique_ptr<orvessa::test::CloudSession> _session;
};

void ProfileStoreTest::hasSignupDetails_data() {
  QTest::addColumn<UserProfile>("profile");
  QTest::addColumn<bool>("expected");
  const UserProfile full = completeProfile(QStringLiteral("Noa"));
  QTest::addRow("complete, no e-mail or address") << full << true;
  // The name holds only a tab, an ideographic space, a no-break space and a BOM, so
  // hasSignupDetails must treat these Unicode blanks as empty, not just ASCII spaces.
  QTest::addRow("name of blanks") << full.copyWith({.name = QStringLiteral(" \t\u3000\u00a0\ufeff")}) << false;
  QTest::addRow("no phone") << full.copyWith({.phone = QString()}) << false;
  QTest::addRow("no birthday") << full.copyWith({.birthday = QString()}) << false;
  QTest::addRow("country of blanks") << full.copyWith({.country = QStringLiteral("\u2003")}) << false;
  QTest::addRow("no city") << full.copyWith({.city = QString()}) << false;
  // A default-constructed profile stands for no profile at all and must never count as complete.
  QTest::addRow("the placeholder") << UserProfile() << false;
}

void ProfileStoreTest::hasSignupDetails() {
  QFETCH(UserProfile, profile);
  QFETCH(bool, expected);
  QCOMPARE(profile.hasSignupDetails(), expected);
}

void ProfileStoreTest::fromMapTakesTextsOnly_data() {
  QTest::addColumn<DocumentData>("map");
  QTest::addColumn<bool>("fails");
  QTest::addColumn<QString>("email");
  // The second argument of fromMap is the fallback e-mail: it is used when the key is missing or
  // null, while a stored string wins.
  QTest::addRow("missing e-mail falls back")
      << DocumentData{{QStringLiteral("name"), QStringLiteral("A")}} << false << QStringLiteral("fallback@example.com");
  QTest::addRow("null e-mail falls back")
      << DocumentData{{QStringLiteral("email"), QVariant()}} << false << QStringLiteral("fallback@example.com");
  QTest::addRow("stored e-mail wins") << DocumentData{{QStringLiteral("email"), QStringLiteral("own@example.com")}}
                                      << false << QStringLiteral("own@example.com");
  // A number is rejected with ProfileFormatError rather than converted, even though QVariant would
  // turn qint64 5 into the text "5".
  QTest::addRow("a number") << DocumentData{{QStringLiteral("phone"), qint64(5)}} << true << QString();
  QTest::addRow("a map") << DocumentData{{QStringLiteral("city"), QVariantMap{}}} << true << QString();
}

void ProfileStoreTest::fromMapTakesTextsOnly() {
  QFETCH(DocumentData, map);
  QFETCH(bool, fails);
  QFETCH(QString, email);
  if (fails) {
    QVERIFY_THROWS_EXCEPTION(orvessa::ProfileFormatError, UserProfile::fromMap(map, QString()));
    return;
  }
  const UserProfile profile = UserProfile::fromMap(map, QStringLiteral("fallback@example.com"));
  QCOMPARE(profile.email(), email);
  // None of the accepted rows store a phone, so it must come out empty rather than null text from
  // elsewhere.
  QVERIFY(profile.phone().isEmpty());
  // A std::nullopt map, meaning no document, still yields a profile that carries the fallback
  // e-mail.
  QCOMPARE(UserProfile::fromMap(std::nullopt, QStringLiteral("x@example.com")).email(),
           QStringLiteral("x@example.com"));
}

void ProfileStoreTest::copyWithCarriesTheAddress() {
  const UserProfile stored =
      UserProfile::fromMap(DocumentData{{QStringLiteral("address"), QStringLiteral("1 Herzl St")},
                                        {QStringLiteral("name"), QStringLiteral("A")}},
                           QString());
  // Fields not named in the argument, here the address, must carry over, and the source profile
  // must stay unchanged.
  const UserProfile changed = stored.copyWith({.name = QStringLiteral("B"), .photoData = QStringLiteral("x")});
  QCOMPARE(changed.address(), QStringLiteral("1 Herzl St"));
  QCOMPARE(changed.name(), QStringLiteral("B"));
  QCOMPARE(stored.name(), QStringLiteral("A"));
}

void ProfileStoreTest::photo_data() {
  QTest::addColumn<QString>("photoData");
  QTest::addColumn<QString>("photoUrl");
  QTest::addColumn<QString>("expected");  // "image", "url" or "none"
  // Decodable photoData wins over a valid photoUrl.
  QTest::addRow("stored picture beats the address") << pngBase64() << "https://example.com/a.png"
                                                    << "image";
  QTest::addRow("secure address") << ""
                                  << "https://example.com/a.png"
                                  << "url";
  QTest::addRow("plain address") << ""
                                 << "http://example.com/a.png"
                                 << "url";
  QTest::addRow("prefix is case-sensitive") << ""
                                            << "HTTP://example.com/a.png"
                                            << "none";
  QTest::addRow("not an address") << ""
                                  << "ftp://example.com/a.png"
                                  << "none";
  // Non-empty photoData that does not decode gives no photo at all, and it also keeps the valid
  // URL from being used.
  QTest::addRow("stored text is no base64") << "%%%"
                                            << "https://example.com/a.png"
                                            << "none";
}

void ProfileStoreTest::photo() {
  QFETCH(QString, photoData);
  QFETCH(QString, photoUrl);
  QFETCH(QString, expected);
  const auto photo = UserProfile(UserProfile::Fields{.photoUrl = photoUrl, .photoData = photoData}).photo();
  // An empty optional counts as "none", a loaded image as "image", and anything else as the url
  // case.
  const QString kind = !photo                   ? QStringLiteral("none")
                       : !photo->image.isNull() ? QStringLiteral("image")
                                                : QStringLiteral("url");
  QCOMPARE(kind, expected);
  // The URL is compared only in the url case, parsed from the same text that was stored.
  if (kind == QLatin1String("url")) QCOMPARE(photo->url, QUrl(photoUrl));
}

void ProfileStoreTest::authProviders_data() {
  QTest::addColumn<QStringList>("ids");
  QTest::addColumn<QString>("expected");
  // The result joins ids with commas in first-seen order, leaving out empty ids, repeats and
  // "firebase". For example, google.com, "", firebase, password, google.com gives
  // "google.com,password".
  QTest::addRow("none") << QStringList() << "";
  QTest::addRow("firebase only") << QStringList{QStringLiteral("firebase")} << "";
  QTest::addRow("same id twice") << QStringList{QStringLiteral("password"), QStringLiteral("password")} << "password";
  QTest::addRow("first-seen order, empty left out")
      << QStringList{QStringLiteral("google.com"), QString(), QStringLiteral("firebase"), QStringLiteral("password"),
                     QStringLiteral("google.com")}
      << "google.com,password";
}

void ProfileStoreTest::authProviders() {
  QFETCH(QStringList, ids);
  QFETCH(QString, expected);
  QCOMPARE(ProfileStore::authProviders(withProviders(CloudUser{}, ids)), expected);
}

void ProfileStoreTest::initTestCase() {
  _localcloud = std::make_unique<orvessa::test::LocalcloudFixture>(
      orvessa::test::LocalcloudFixture::Options{QStringLiteral("demo-orvessa-profiles"), {}});
  // A failed start aborts the test case with the fixture's error text, and _session is then never
  // created.
  QVERIFY2(_localcloud->start(), qPrintable(_localcloud->errorString()));
  orvessa::test::pointAt(_localcloud->host(), _localcloud->host());
  _session = std::make_unique<orvessa::test::CloudSession>();
  // The session is started only after the client has been pointed at the emulator's host.
  _session->start(_localcloud->projectId(), _localcloud->apiKey());
  // Starts signed out, so the first store test does not inherit a user.
  await(CloudAuth::instance().signOut());
}

void ProfileStoreTest::cleanup() {
  // Signs out after every test, so the next sign-up and the auth-state checks start from no user.
  if (_session) await(CloudAuth::instance().signOut());
}

void ProfileStoreTest::firstLoadWritesTheDefaultProfile() {
  orvessa::test::signUpNew("first");
  await(CloudAuth::instance().updateDisplayName(QStringLiteral("Dana Levi")));
  // The copy is taken after the display-name update, so the user passed to load carries "Dana
  // Levi".
  const CloudUser user = *CloudAuth::instance().currentUser();

  // No document exists yet. Load must create one from the account: the display name, the account
  // e-mail, an empty phone, provider "password" and three timestamps.
  const UserProfile first = await(ProfileStore().load(user));
  QCOMPARE(first.name(), QStringLiteral("Dana Levi"));
  QCOMPARE(first.email(), user.email);
  QVERIFY(!first.hasSignupDetails());
  const DocumentData doc = stored(user.uid);
  QCOMPARE(doc.value(QStringLiteral("uid")).toString(), user.uid);
  QCOMPARE(doc.value(QStringLiteral("name")).toString(), QStringLiteral("Dana Levi"));
  QCOMPARE(doc.value(QStringLiteral("email")).toString(), user.email);
  // The phone is stored as an empty string, not as a missing key or a null.
  QCOMPARE(doc.value(QStringLiteral("phone")), QVariant(QString()));
  QCOMPARE(doc.value(QStringLiteral("provider")).toString(), QStringLiteral("password"));
  QVERIFY(isStamp(doc, "createdAt") && isStamp(doc, "updatedAt") && isStamp(doc, "lastLoginAt"));

  // The second load finds the document and records the login on it.
  await(CloudDatabase::set(ProfileStore::_doc(user.uid), {{QStringLiteral("city"), QStringLiteral("Acre")}}, true));
  const UserProfile second = await(ProfileStore().load(user));
  QCOMPARE(second.city(), QStringLiteral("Acre"));
  const DocumentData after = stored(user.uid);
  // The second load may move only lastLoginAt: createdAt and updatedAt keep the first write's
  // values, and lastLoginAt must both not go back and differ.
  QCOMPARE(stamp(after, "createdAt"), stamp(doc, "createdAt"));
  QCOMPARE(stamp(after, "updatedAt"), stamp(doc, "updatedAt"));
  QVERIFY(stamp(after, "lastLoginAt").toDateTime() >= stamp(doc, "lastLoginAt").toDateTime());
  QVERIFY(stamp(after, "lastLoginAt") != stamp(doc, "lastLoginAt"));
}

void ProfileStoreTest::blanksAreFilledOnLoadButNotWrittenBack() {
  orvessa::test::signUpNew("blanks");
  await(CloudAuth::instance().updateDisplayName(QStringLiteral("Omar Haddad")));
  const CloudUser user = *CloudAuth::instance().currentUser();
  // Stores an empty name and an empty e-mail next to a real phone, merged over whatever is there.
  await(CloudDatabase::set(ProfileStore::_doc(user.uid),
                           {{QStringLiteral("name"), QString()},
                            {QStringLiteral("email"), QString()},
                            {QStringLiteral("phone"), QStringLiteral("123")}},
                           true));

  const UserProfile profile = await(ProfileStore().load(user));
  QCOMPARE(profile.name(), QStringLiteral("Omar Haddad"));
  QCOMPARE(profile.email(), user.email);
  QCOMPARE(profile.phone(), QStringLiteral("123"));
  // The name and e-mail filled from the account live only in the returned profile; the document
  // keeps its empty strings.
  const DocumentData doc = stored(user.uid);
  QCOMPARE(doc.value(QStringLiteral("name")), QVariant(QString()));
  QCOMPARE(doc.value(QStringLiteral("email")), QVariant(QString()));
}

void ProfileStoreTest::storedPhotoBeatsTheAccountPhoto() {
  // A Google account brings a photo address of its own.
  const QString email = orvessa::test::uniqueEmail("photo");
  // The claims give a unique subject and e-mail plus a picture address. Sign-in copies that
  // address into the account's photoUrl, as the check after sign-in confirms.
  const QByteArray claims =
      QStringLiteral("{\"sub\":\"g-%1\",\"email\":\"%1\",\"picture\":\"https://example.com/me.png\"}")
          .arg(email)
          .toUtf8();
  const QString idToken =
      QStringLiteral("e30.") +
      QString::fromLatin1(claims.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
      QStringLiteral(".");
  const CloudUser user = *await(CloudAuth::instance().signInWithGoogleCredential(idToken, QString())).user;
  QCOMPARE(user.photoUrl, QStringLiteral("https://example.com/me.png"));

  const QString picture = pngBase64();
  // Stores a picture and blanks the URL. Load must keep both as stored rather than filling the URL
  // from the account.
  await(CloudDatabase::set(ProfileStore::_doc(user.uid),
                           {{QStringLiteral("photoData"), picture}, {QStringLiteral("photoUrl"), QString()}}, true));
  UserProfile profile = await(ProfileStore().load(user));
  QVERIFY(profile.photoUrl().isEmpty());
  QCOMPARE(profile.photoData(), picture);
  QVERIFY(!profile.photo()->image.isNull());

  // Without a stored picture the account's address fills in.
  await(CloudDatabase::set(ProfileStore::_doc(user.uid), {{QStringLiteral("photoData"), QString()}}, true));
  profile = await(ProfileStore().load(user));
  QCOMPARE(profile.photoUrl(), user.photoUrl);
}

void ProfileStoreTest::createdAtIsNeverOverwritten() {
  const CloudUser user = orvessa::test::signUpNew("kept");
  // A fixed early stamp, so any server-time overwrite would be visible as a different value.
  const Timestamp early{1600000000, 0};
  await(CloudDatabase::set(ProfileStore::_doc(user.uid), {{QStringLiteral("createdAt"), QVariant::fromValue(early)}},
                           true));
  // Neither save nor recordLogin may replace a createdAt that is already stored.
  await(ProfileStore().save(user, completeProfile(QStringLiteral("Kept"))));
  QCOMPARE(stamp(stored(user.uid), "createdAt"), early);
  await(ProfileStore().recordLogin(user));
  QCOMPARE(stamp(stored(user.uid), "createdAt"), early);
}

void ProfileStoreTest::createdAtFromSaveAndFromRecordLogin() {
  // A save without createdAt stamps the server time of its own write.
  const CloudUser saver = orvessa::test::signUpNew("saver");
  // A null createdAt counts as absent. Save then stamps it with the same server time as updatedAt
  // in the same write.
  await(CloudDatabase::set(ProfileStore::_doc(saver.uid), {{QStringLiteral("createdAt"), QVariant()}}, true));
  await(ProfileStore().save(saver, completeProfile(QStringLiteral("Saver"))));
  DocumentData doc = stored(saver.uid);
  QVERIFY(isStamp(doc, "createdAt"));
  QCOMPARE(stamp(doc, "createdAt"), stamp(doc, "updatedAt"));
  await(CloudAuth::instance().signOut());

  // A recorded login without createdAt takes the account's creation time.
  const CloudUser returning = orvessa::test::signUpNew("login");
  // Without an account creation time, the comparison below would prove nothing.
  QVERIFY(returning.creationTime.has_value());
  // The document exists but has no createdAt, so recordLogin must copy the account's creation
  // time, which is earlier than the login stamp.
  await(CloudDatabase::set(ProfileStore::_doc(returning.uid), {{QStringLiteral("name"), QStringLiteral("R")}}, true));
  await(ProfileStore().recordLogin(returning));
  doc = stored(returning.uid);
  QCOMPARE(stamp(doc, "createdAt"), Timestamp::fromDateTime(*returning.creationTime));
  QVERIFY(stamp(doc, "createdAt") != stamp(doc, "lastLoginAt"));

  // An account that does not tell its creation time gets server time.
  CloudUser untold = returning;
  // Same document with createdAt set back to null. With no creation time on the user, recordLogin
  // falls back to server time, equal to lastLoginAt.
  untold.creationTime.reset();
  await(CloudDatabase::set(ProfileStore::_doc(untold.uid), {{QStringLiteral("createdAt"), QVariant()}}, true));
  await(ProfileStore().recordLogin(untold));
  doc = stored(untold.uid);
  QCOMPARE(stamp(doc, "createdAt"), stamp(doc, "lastLoginAt"));
}

void ProfileStoreTest::providerField() {
  const CloudUser user = orvessa::test::signUpNew("provider");
  // An e-mail sign-up has only the "password" provider.
  await(ProfileStore().save(user, completeProfile(QStringLiteral("P"))));
  QCOMPARE(stored(user.uid).value(QStringLiteral("provider")).toString(), QStringLiteral("password"));

  // "firebase" alone, or no entry, writes no provider: the stored one stays.
  await(ProfileStore().save(withProviders(user, {QStringLiteral("firebase")}), completeProfile(QStringLiteral("P"))));
  await(ProfileStore().recordLogin(withProviders(user, {})));
  QCOMPARE(stored(user.uid).value(QStringLiteral("provider")).toString(), QStringLiteral("password"));

  // The repeated id collapses, giving "google.com,password".
  const QStringList twice{QStringLiteral("google.com"), QStringLiteral("google.com"), QStringLiteral("password")};
  await(ProfileStore().recordLogin(withProviders(user, twice)));
  QCOMPARE(stored(user.uid).value(QStringLiteral("provider")).toString(), QStringLiteral("google.com,password"));
}

void ProfileStoreTest::photoSizeLimit_data() {
  QTest::addColumn<int>("size");
  QTest::addColumn<bool>("accepted");
  // 600,000 bytes is the largest photo accepted; one byte more is refused with StateError
  // "photo-too-large".
  QTest::addRow("600,000 bytes") << 600000 << true;
  QTest::addRow("600,001 bytes") << 600001 << false;
}

void ProfileStoreTest::photoSizeLimit() {
  QFETCH(int, size);
  QFETCH(bool, accepted);
  const CloudUser user = orvessa::test::signUpNew("upload");
  // A URL is saved first, so the test can check that an accepted upload blanks it.
  const UserProfile before =
      completeProfile(QStringLiteral("Photo")).copyWith({.photoUrl = QStringLiteral("https://example.com/old.png")});
  await(ProfileStore().save(user, before));
  const DocumentData old = stored(user.uid);
  // The bytes are not an image: they are expected to be stored base64-encoded exactly as given,
  // which is checked after decoding below.
  const QByteArray bytes(size, '\x5a');

  if (!accepted) {
    try {
      // The rejected call also carries an edited city, which must not reach the document.
      await(ProfileStore().uploadPhoto(user, bytes, before.copyWith({.city = QStringLiteral("Unsaved")})));
      QFAIL("an oversized photo was accepted");
    } catch (const orvessa::StateError& error) {
      QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("photo-too-large"));
    }
    // After a refusal, the stored document is identical to the one before the call.
    QCOMPARE(stored(user.uid), old);
    return;
  }
  // An accepted upload saves the passed profile with its edits, not just the photo.
  const UserProfile edited = before.copyWith({.city = QStringLiteral("Unsaved edit")});
  const UserProfile after = await(ProfileStore().uploadPhoto(user, bytes, edited));
  // 600,000 bytes is divisible by 3, so base64 gives 600000 / 3 * 4 = 800,000 characters with no
  // padding.
  QCOMPARE(after.photoData().size(), 800000);
  QVERIFY(after.photoUrl().isEmpty());
  const DocumentData doc = stored(user.uid);
  QCOMPARE(QByteArray::fromBase64(doc.value(QStringLiteral("photoData")).toString().toLatin1()), bytes);
  QCOMPARE(doc.value(QStringLiteral("photoUrl")), QVariant(QString()));
  QCOMPARE(doc.value(QStringLiteral("city")).toString(), QStringLiteral("Unsaved edit"));
}

void ProfileStoreTest::pendingProfileIsUsedByExactlyOneLoad() {
  const CloudUser user = orvessa::test::signUpNew("pending");
  // Without its sign-up details it is neither used nor removed.
  const UserProfile partial(UserProfile::Fields{.name = QStringLiteral("Half")});
  // pendingProfile is static, so every ProfileStore instance sees it. It is keyed by the uid given
  // here.
  ProfileStore::pendingProfile.fill(user.uid, partial);
  QVERIFY(!await(ProfileStore().load(user)).hasSignupDetails());
  // A pending profile that is not used is also left in place, unchanged.
  QCOMPARE(ProfileStore::pendingProfile.profile(), std::optional<UserProfile>(partial));

  const UserProfile registered = completeProfile(QStringLiteral("Yael"));
  ProfileStore::pendingProfile.fill(user.uid, registered);
  // A complete pending profile for this uid is returned as it is, cleared, and written to the
  // document.
  QCOMPARE(await(ProfileStore().load(user)), registered);
  QVERIFY(!ProfileStore::pendingProfile.profile().has_value());
  DocumentData doc = stored(user.uid);
  QCOMPARE(doc.value(QStringLiteral("name")).toString(), QStringLiteral("Yael"));
  // The saved copy takes the account's e-mail where the pending profile has none.
  QCOMPARE(doc.value(QStringLiteral("email")).toString(), user.email);
  // Remembered so the next load can be shown to move only lastLoginAt.
  const Timestamp loginOfHandOver = stamp(doc, "lastLoginAt");

  // The next load reads the document and records a login.
  const UserProfile next = await(ProfileStore().load(user));
  QCOMPARE(next.name(), QStringLiteral("Yael"));
  QCOMPARE(next.email(), user.email);
  doc = stored(user.uid);
  QVERIFY(stamp(doc, "lastLoginAt") != loginOfHandOver);
  // The hand-over write stamped updatedAt and lastLoginAt with one server time; the later load
  // leaves updatedAt at that value.
  QCOMPARE(stamp(doc, "updatedAt"), loginOfHandOver);
}

void ProfileStoreTest::pendingProfileOfAnotherAccountStays() {
  const CloudUser user = orvessa::test::signUpNew("other");
  const UserProfile foreign = completeProfile(QStringLiteral("Someone Else"));
  // A pending profile for another uid is neither used nor cleared; it stays for that account.
  ProfileStore::pendingProfile.fill(QStringLiteral("another-uid"), foreign);
  const UserProfile loaded = await(ProfileStore().load(user));
  QVERIFY(!loaded.hasSignupDetails());
  QCOMPARE(ProfileStore::pendingProfile.uid(), QStringLiteral("another-uid"));
  QCOMPARE(ProfileStore::pendingProfile.profile(), std::optional<UserProfile>(foreign));
}

namespace {

// The registration steps of the sign-in screen, with the hand-over around them.
QCoro::Task<> registerAccount(QString email, UserProfile profile, bool* created) {
  // The hand-over object lives for the whole coroutine. It is told the uid right after the account
  // exists and the profile after the display name is set, and only then is the profile saved,
  // while the gate's load may already be running.
  auto handOver = ProfileStore::pendingProfile.beginRegistration();
  const auto credential =
      co_await CloudAuth::instance().createUserWithEmailAndPassword(email, orvessa::test::testPassword());
  // A credential without a user ends the steps without marking the account as created; a failing
  // create throws instead.
  if (!credential.user) co_return;
  handOver.accountCreated(credential.user->uid);
  *created = true;
  co_await CloudAuth::instance().updateDisplayName(profile.name());
  handOver.fill(profile);
  co_await ProfileStore().save(*credential.user, profile);
}

// The gate's load, started as soon as the sign-in state names the new account.
QCoro::Task<> loadWhenSignedIn(tavrel::AuthStateSubscription* state, std::optional<UserProfile>* loaded) {
  // Uses the state already reported if it names a user. Otherwise it awaits stateChanged until a
  // report carries one, skipping signed-out reports.
  std::optional<CloudUser> user = state->user();
  while (!user) {
    const auto reported = co_await qCoro(state, &tavrel::AuthStateSubscription::stateChanged);
    user = reported;
  }
  *loaded = co_await ProfileStore().load(*user);
}

}  // namespace

void ProfileStoreTest::registrationHandOverEndsOnTheRegisteredProfile() {
  const UserProfile profile = completeProfile(QStringLiteral("Miriam Cohen"), QStringLiteral("miriam@example.com"));
  std::optional<UserProfile> loaded;
  bool created = false;
  // The gate's subscription has reported "signed out" first, as it has on the sign-in screen.
  const auto state = CloudAuth::instance().authStateChanges();
  // Waits on the event loop for the first report; cleanup left the client signed out, so that
  // report has no user.
  QTRY_VERIFY(state->hasState());
  QVERIFY(!state->user().has_value());
  // Both coroutines start before either is awaited, so they interleave on the event loop the way
  // the gate and the sign-in screen do.
  auto gate = loadWhenSignedIn(state.get(), &loaded);
  auto registration = registerAccount(QStringLiteral("miriam@example.com"), profile, &created);
  // Processes events until the account exists, by which point the gate's load may already have
  // started.
  QTRY_VERIFY(created);
  await(std::move(registration));
  QTRY_VERIFY(loaded.has_value());
  await(std::move(gate));

  // The gate's load must end on the registered profile, not on a default profile built from the
  // bare account.
  QCOMPARE(*loaded, profile);
  QVERIFY(loaded->hasSignupDetails());
  const CloudUser user = *CloudAuth::instance().currentUser();
  QCOMPARE(UserProfile::fromMap(stored(user.uid), QString()), profile);
  QVERIFY(!ProfileStore::pendingProfile.profile().has_value());
  // The hand-over is fully finished: nothing is pending and no load of this uid is told to wait.
  QVERIFY(!ProfileStore::pendingProfile.mustWaitFor(user.uid));
}

void ProfileStoreTest::failedRegistrationLeavesNothing() {
  const CloudUser existing = orvessa::test::signUpNew("taken");
  await(CloudAuth::instance().signOut());
  // A left-over pending profile of another uid; the failed registration below must leave it
  // cleared too.
  ProfileStore::pendingProfile.fill(QStringLiteral("left-over"), completeProfile(QStringLiteral("Old")));

  bool created = false;
  // The e-mail is already taken, so the create step throws before accountCreated and before
  // created is set.
  QVERIFY_THROWS_EXCEPTION(tavrel::PlatformException,
                           await(registerAccount(existing.email, completeProfile(QStringLiteral("New")), &created)));
  QVERIFY(!created);
  QVERIFY(!ProfileStore::pendingProfile.profile().has_value());
  QVERIFY(!ProfileStore::pendingProfile.mustWaitFor(existing.uid));

  // A later load of that account is not held up and finds no hand-over.
  const CloudUser user =
      *await(CloudAuth::instance().signInWithEmailAndPassword(existing.email, orvessa::test::testPassword())).user;
  // The load finishes without waiting on a hand-over and returns a profile without sign-up
  // details.
  QVERIFY(!await(ProfileStore().load(user)).hasSignupDetails());
}

QTEST_MAIN(ProfileStoreTest)
#include "tst_profile_store.moc"
