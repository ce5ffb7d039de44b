// Each channel's records as both sides encode and decode them: what one side writes, the other
// reads back unchanged, and a value of the wrong shape reads as nothing rather than as garbage.

#include <QCborArray>
#include <QCborMap>
#include <QTest>
#include <QTimeZone>

#include "tavrel/channel/cloud_auth_protocol.h"
#include "tavrel/channel/cloud_core_protocol.h"
#include "tavrel/channel/cloud_database_protocol.h"
#include "tavrel/channel/file_picker_protocol.h"
#include "tavrel/channel/link_opener_protocol.h"

using namespace tavrel;
namespace auth = tavrel::cloud_auth_protocol;
namespace database = tavrel::cloud_database_protocol;

// Checks the encode and decode pairs of the cloud core, cloud auth, cloud database, file picker
// and link opener protocols against each other and against hand-built CBOR. Most slots encode a
// value to a QCborValue, decode it again and QCOMPARE the result with the original, so each
// protocol type must support equality. Malformed inputs are built by hand (wrong top-level kind,
// missing key, field of the wrong type), and each test fixes what the decoder yields for them:
// std::nullopt, a default-constructed value, or one emptied field. The metatype declaration lets
// std::optional<CloudUser> serve as a data column for QFETCH.
Q_DECLARE_METATYPE(std::optional<tavrel::CloudUser>)

class ChannelProtocolsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void cloudOptionsRoundTrip();
  void signInArgumentsRoundTrip();
  void statesRoundTrip_data();
  void statesRoundTrip();
  void answersRoundTrip();
  void malformedStatesAreNone_data();
  void malformedStatesAreNone();
  void malformedUsersAreEmpty();
  void documentsRoundTrip();
  void instantsRoundTrip_data();
  void instantsRoundTrip();
  void onlyTheirOwnTagsAreInstantsAndMarkers();
  void filePickerRoundTrip();
  void linkOpenerRoundTrip();
};

namespace {

// Builds a user with every field set and is shared by several tests: two provider entries (the
// first leaves its last two fields null), a Hebrew display name, and a creation time 123 ms past a
// whole second, so a round trip that kept only seconds would fail the comparison.
CloudUser fullUser() {
  CloudUser user;
  user.uid = QStringLiteral("u-1");
  user.email = QStringLiteral("noa@example.com");
  user.displayName = QStringLiteral("נועה");
  user.photoUrl = QStringLiteral("https://example.com/p.png");
  user.providerData = {{QStringLiteral("password"), QStringLiteral("noa@example.com"),
                        QStringLiteral("noa@example.com"), QString(), QString()},
                       {QStringLiteral("google.com"), QStringLiteral("1098"), QStringLiteral("noa@gmail.com"),
                        QStringLiteral("Noa"), QStringLiteral("https://example.com/g.png")}};
  user.creationTime = QDateTime::fromMSecsSinceEpoch(1797408000123, QTimeZone::utc());
  return user;
}

}  // namespace

void ChannelProtocolsTest::cloudOptionsRoundTrip() {
  const CloudOptions options{
      QStringLiteral("key"),     QStringLiteral("1:2:desktop:3"),       QStringLiteral("2"),
      QStringLiteral("project"), QStringLiteral("project.example.com"), QStringLiteral("bucket")};
  QCOMPARE(cloud_core_protocol::decodeOptions(cloud_core_protocol::encodeOptions(options)), options);
  // A plain text, which is not the shape encodeOptions writes, decodes to default-constructed
  // options rather than partly filled ones.
  QCOMPARE(cloud_core_protocol::decodeOptions(QCborValue(QStringLiteral("key"))), CloudOptions());
}

void ChannelProtocolsTest::signInArgumentsRoundTrip() {
  const auth::EmailPassword login =
      auth::decodeEmailPassword(auth::encodeEmailPassword({QStringLiteral("a@b.c"), QStringLiteral("pässwörd")}));
  QCOMPARE(login.email, QStringLiteral("a@b.c"));
  QCOMPARE(login.password, QStringLiteral("pässwörd"));
  const auth::GoogleCredential google =
      auth::decodeGoogleCredential(auth::encodeGoogleCredential({QStringLiteral("id.token"), {}}));
  QCOMPARE(google.idToken, QStringLiteral("id.token"));
  QCOMPARE(google.accessToken, QString());
  QCOMPARE(auth::decodeDisplayName(auth::encodeDisplayName(QStringLiteral("نور"))), QStringLiteral("نور"));
  // A one-element array instead of the encoded form leaves both fields empty, not just the
  // password.
  const auth::EmailPassword odd = auth::decodeEmailPassword(QCborArray{QStringLiteral("a@b.c")});
  QVERIFY(odd.email.isEmpty() && odd.password.isEmpty());
}

void ChannelProtocolsTest::statesRoundTrip_data() {
  QTest::addColumn<qint64>("seq");
  QTest::addColumn<std::optional<CloudUser>>("user");
  CloudUser bare;
  bare.uid = QStringLiteral("u-2");
  QTest::addRow("signed out") << qint64(0) << std::optional<CloudUser>();
  QTest::addRow("signed in, every field") << qint64(7) << std::optional(fullUser());
  QTest::addRow("signed in, no creation time, no providers") << qint64(1) << std::optional(bare);
  // 1 << 40 is 1099511627776, whose low 32 bits are all zero, so a sequence number held in 32 bits
  // would come back as 0 and fail the comparison.
  QTest::addRow("beyond 32 bits") << (qint64(1) << 40) << std::optional(bare);
}

void ChannelProtocolsTest::statesRoundTrip() {
  QFETCH(qint64, seq);
  QFETCH(std::optional<CloudUser>, user);
  const auth::AuthState state{seq, user};
  // decodeState wraps a successful read in std::optional, so the expected value is wrapped too.
  QCOMPARE(auth::decodeState(auth::encodeState(state)), std::optional(state));
}

void ChannelProtocolsTest::answersRoundTrip() {
  // The answer is built from a user, a flag and an AuthState, with the same user in both places.
  const auth::SignInAnswer answer{fullUser(), true, auth::AuthState{3, fullUser()}};
  QCOMPARE(auth::decodeSignInAnswer(auth::encodeSignInAnswer(answer)), answer);
  const auth::AuthState out{4, std::nullopt};
  // A signed-out state, with no user, comes back through decodeStateAnswer as a present state.
  QCOMPARE(auth::decodeStateAnswer(auth::encodeStateAnswer(out)), std::optional(out));
  // An answer without a state changes no state, and still carries its user.
  const auth::SignInAnswer stateless = auth::decodeSignInAnswer(auth::encodeSignInAnswer({fullUser(), false, {}}));
  QCOMPARE(stateless.state, std::nullopt);
  QCOMPARE(stateless.user, std::optional(fullUser()));
}

void ChannelProtocolsTest::malformedStatesAreNone_data() {
  QTest::addColumn<QCborValue>("value");
  QTest::addRow("not a map") << QCborValue(QStringLiteral("state"));
  QTest::addRow("no sequence number") << QCborValue(QCborMap{{QStringLiteral("user"), QCborValue::Null}});
  QTest::addRow("sequence number as text") << QCborValue(QCborMap{{QStringLiteral("seq"), QStringLiteral("3")}});
  // A fractional sequence number is refused rather than rounded, just as the text "3" is refused
  // rather than parsed.
  QTest::addRow("sequence number as double") << QCborValue(QCborMap{{QStringLiteral("seq"), 3.5}});
}

void ChannelProtocolsTest::malformedStatesAreNone() {
  QFETCH(QCborValue, value);
  QCOMPARE(auth::decodeState(value), std::nullopt);
  // The same bad value placed under the "state" key of a map also makes decodeStateAnswer return
  // nothing.
  QCOMPARE(auth::decodeStateAnswer(QCborMap{{QStringLiteral("state"), value}}), std::nullopt);
}

void ChannelProtocolsTest::malformedUsersAreEmpty() {
  // A user that is not a map is nobody: the state reads as signed out.
  const auto state = auth::decodeState(QCborMap{{QStringLiteral("seq"), 2}, {QStringLiteral("user"), 5}});
  // Unlike a bad sequence number, a bad user does not void the state: seq 2 is still read and the
  // user is simply absent.
  QCOMPARE(state, std::optional(auth::AuthState{2, std::nullopt}));
  // An array in place of a user gives a default-constructed CloudUser.
  QCOMPARE(auth::decodeUser(QCborArray{1, 2}), CloudUser());
  // Fields of the wrong type read as absent, one by one.
  QCborMap odd = auth::encodeUser(fullUser()).toMap();
  odd.insert(QStringLiteral("creationTime"), QStringLiteral("yesterday"));
  odd.insert(QStringLiteral("providerData"), QStringLiteral("password"));
  odd.insert(QStringLiteral("email"), 12);
  const CloudUser read = auth::decodeUser(odd);
  // uid is read even though three other fields are bad, so each field fails on its own.
  QCOMPARE(read.uid, fullUser().uid);
  QCOMPARE(read.email, QString());
  QCOMPARE(read.creationTime, std::nullopt);
  QVERIFY(read.providerData.isEmpty());
}

void ChannelProtocolsTest::documentsRoundTrip() {
  QCborMap data;
  data.insert(QStringLiteral("name"), QStringLiteral("N"));
  data.insert(QStringLiteral("at"), database::encodeServerTimestamp());
  data.insert(QStringLiteral("when"), database::encodeInstant({1797408000, 5}));
  // Both special values sit inside ordinary document data, so the round trip checks that they
  // survive nested in a map.
  const database::SetRequest set{QStringLiteral("users/u-1"), data, true};
  QCOMPARE(database::decodeSet(database::encodeSet(set)), set);
  QCOMPARE(database::decodePath(database::encodePath(QStringLiteral("users"))), QStringLiteral("users"));

  const database::Document present{QStringLiteral("u-1"), true, data};
  const database::Document empty{QStringLiteral("u-2"), true, {}};
  // The three documents cover existing with data, existing with no data, and not existing, each
  // built from an id, an existence flag and data.
  const database::Document missing{QStringLiteral("u-3"), false, {}};
  QCOMPARE(database::decodeDocument(database::encodeDocument(present)), present);
  // The collection must come back in the order it was sent.
  QCOMPARE(database::decodeCollection(database::encodeCollection({present, empty, missing})),
           (QList<database::Document>{present, empty, missing}));
  // A missing document carries no data, whatever was sent with it.
  QCborMap stray = database::encodeDocument(missing).toMap();
  stray.insert(QStringLiteral("data"), data);
  QCOMPARE(database::decodeDocument(stray), missing);
  // A bare text is not a document and decodes to a default-constructed one.
  QCOMPARE(database::decodeDocument(QStringLiteral("u-1")), database::Document());
  // A map where the collection's encoded form is expected gives an empty list.
  QVERIFY(database::decodeCollection(QCborMap{}).isEmpty());
}

void ChannelProtocolsTest::instantsRoundTrip_data() {
  QTest::addColumn<qint64>("seconds");
  QTest::addColumn<qint64>("nanoseconds");
  QTest::addRow("the epoch") << qint64(0) << qint64(0);
  QTest::addRow("nanoseconds") << qint64(1797408000) << qint64(999999999);
  // Negative seconds paired with positive nanoseconds is the form a moment before the epoch takes,
  // and the pair must come back unchanged.
  QTest::addRow("before the epoch") << qint64(-1) << qint64(500000000);
}

void ChannelProtocolsTest::instantsRoundTrip() {
  QFETCH(qint64, seconds);
  QFETCH(qint64, nanoseconds);
  const database::Instant instant{seconds, nanoseconds};
  const QCborValue value = database::encodeInstant(instant);
  // RFC 9581 extended time, so any CBOR reader knows it for an instant.
  QCOMPARE(value.tag(), QCborTag(1001));
  QCOMPARE(database::decodeInstant(value), std::optional(instant));
  // An encoded instant is never mistaken for the server-timestamp marker.
  QVERIFY(!database::isServerTimestamp(value));
}

void ChannelProtocolsTest::onlyTheirOwnTagsAreInstantsAndMarkers() {
  QVERIFY(database::isServerTimestamp(database::encodeServerTimestamp()));
  QCOMPARE(database::decodeInstant(database::encodeServerTimestamp()), std::nullopt);
  // Standard tag 1 epoch time is a valid CBOR time, yet it is neither an instant nor a marker to
  // this protocol.
  const QCborValue epochTime(QCborKnownTags::UnixTime_t, 1797408000);
  QCOMPARE(database::decodeInstant(epochTime), std::nullopt);
  QVERIFY(!database::isServerTimestamp(epochTime));
  // An untagged map is refused too, so decodeInstant depends on the tag and not on the content
  // alone.
  QCOMPARE(database::decodeInstant(QCborMap{{1, 5}, {-9, 0}}), std::nullopt);
}

void ChannelProtocolsTest::filePickerRoundTrip() {
  namespace picker = tavrel::file_picker_protocol;
  const picker::OpenFileRequest request{QStringLiteral("Images"), {QStringLiteral("jpg"), QStringLiteral("png")}};
  QCOMPARE(picker::decodeOpenFile(picker::encodeOpenFile(request)), request);
  QCborMap odd = picker::encodeOpenFile(request).toMap();
  odd.insert(QStringLiteral("extensions"), QCborArray{QStringLiteral("jpg"), 5});
  // A number inside the extension list becomes an empty string in its place, keeping the list at
  // two entries instead of dropping one.
  QCOMPARE(picker::decodeOpenFile(odd).extensions, (QStringList{QStringLiteral("jpg"), QString()}));

  // The content holds a non-ASCII first byte and a zero byte at the end, so any text-based
  // encoding would corrupt it.
  const QByteArray bytes("\x89PNG\r\n\x1a\n\x00", 9);
  QCOMPARE(picker::decodeChosenFile(picker::encodeChosenFile(bytes)), std::optional(bytes));
  QCOMPARE(picker::decodeChosenFile(picker::encodeChosenFile(QByteArray())), std::optional(QByteArray()));
  // An empty file and no file at all stay distinct: the first comes back as an empty array, the
  // second as std::nullopt.
  QCOMPARE(picker::decodeChosenFile(picker::encodeChosenFile(std::nullopt)), std::nullopt);
  // A file path given as text is not an encoded choice and reads as no file.
  QCOMPARE(picker::decodeChosenFile(QStringLiteral("/etc/passwd")), std::nullopt);
}

void ChannelProtocolsTest::linkOpenerRoundTrip() {
  namespace opener = tavrel::link_opener_protocol;
  // The query holds non-ASCII text and a space, both of which must come back unchanged.
  const QUrl chat(QStringLiteral("https://wa.me/972500000000?text=שלום עולם"));
  QCOMPARE(opener::decodeOpen(opener::encodeOpen(chat)), chat);
  // A text with a space inside the host decodes to an invalid QUrl, not an error.
  QVERIFY(!opener::decodeOpen(QCborMap{{QStringLiteral("url"), QStringLiteral("http://exa mple.com/")}}).isValid());
  // A bare integer decodes to an empty QUrl.
  QVERIFY(opener::decodeOpen(QCborValue(7)).isEmpty());
}

// Runs on a QCoreApplication, as none of these tests need widgets.
QTEST_GUILESS_MAIN(ChannelProtocolsTest)
#include "tst_channel_protocols.moc"
