// The codec of every channel: calls, replies and events survive the trip, and bytes that are
// not what the reader expects are refused rather than misread.

#include <QCborArray>
#include <QCborMap>
#include <QTest>

#include "tavrel/channel/method_codec.h"

using namespace tavrel;

// Feeds MethodCodec's static encode and decode functions raw bytes, both its own output and CBOR
// built by hand.
class MethodCodecTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void callsAndEventsRoundTrip();
  void repliesRoundTrip();
  void malformedCallsAreRefused_data();
  void malformedCallsAreRefused();
  void malformedRepliesAreFailures_data();
  void malformedRepliesAreFailures();
};

namespace {
// Serializes a hand-built value so that messages of the wrong shape can be given to the decoders
// as bytes.
QByteArray cbor(const QCborValue& value) { return value.toCbor(); }
}  // namespace

void MethodCodecTest::callsAndEventsRoundTrip() {
  QCborMap arguments;
  arguments.insert(QStringLiteral("path"), QStringLiteral("users/ä"));
  // The byte string holds 0x00 and 0xff, and the path holds non-ASCII text, so both kinds of value
  // must survive the call encoding.
  arguments.insert(QStringLiteral("bytes"), QByteArray("\x00\xff", 2));
  const auto call = MethodCodec::decodeCall(MethodCodec::encodeCall(QStringLiteral("get"), arguments));
  QVERIFY(call);
  QCOMPARE(call->method, QStringLiteral("get"));
  QCOMPARE(call->arguments, QCborValue(arguments));

  const auto bare = MethodCodec::decodeCall(MethodCodec::encodeCall(QStringLiteral("signOut"), {}));
  QVERIFY(bare);
  // A call encoded with no arguments decodes them as undefined, which is distinct from a CBOR
  // null.
  QVERIFY(bare->arguments.isUndefined());

  const auto event = MethodCodec::decodeEvent(MethodCodec::encodeEvent(QCborArray{1, 2}));
  QCOMPARE(event, std::optional<QCborValue>(QCborArray{1, 2}));
  // A map that does not have the event shape yields std::nullopt.
  QCOMPARE(MethodCodec::decodeEvent(cbor(QCborMap{{QStringLiteral("ok"), 1}})), std::nullopt);
  QCOMPARE(MethodCodec::decodeEvent("\xff"), std::nullopt);
}

void MethodCodecTest::repliesRoundTrip() {
  const auto success = MethodCodec::decodeReply(MethodCodec::encodeSuccess(QStringLiteral("done")));
  // decodeReply returns a variant: a QCborValue on success, a PlatformException on failure.
  QCOMPARE(std::get<QCborValue>(success), QCborValue(QStringLiteral("done")));
  // A call that answers nothing still succeeds.
  QVERIFY(std::holds_alternative<QCborValue>(MethodCodec::decodeReply(MethodCodec::encodeSuccess({}))));

  const auto failure = MethodCodec::decodeReply(
      MethodCodec::encodeError(QStringLiteral("user-not-found"), QStringLiteral("No such user."), QStringLiteral("X")));
  const auto& error = std::get<PlatformException>(failure);
  QCOMPARE(error.code(), QStringLiteral("user-not-found"));
  QCOMPARE(error.message(), QStringLiteral("No such user."));
  QCOMPARE(error.details(), QCborValue(QStringLiteral("X")));
  const auto plain = MethodCodec::decodeReply(MethodCodec::encodeError(QStringLiteral("a"), QStringLiteral("b")));
  // Without details, an error's details read as undefined.
  QVERIFY(std::get<PlatformException>(plain).details().isUndefined());
}

void MethodCodecTest::malformedCallsAreRefused_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addRow("empty") << QByteArray();
  QTest::addRow("not CBOR") << QByteArray("\xff\xfe", 2);
  // Dropping the last byte of a valid call checks that a truncated message is refused instead of
  // read in part.
  QTest::addRow("cut short") << MethodCodec::encodeCall(QStringLiteral("get"), QStringLiteral("x")).chopped(1);
  QTest::addRow("not a map") << cbor(QCborArray{QStringLiteral("get")});
  QTest::addRow("no method") << cbor(QCborMap{{QStringLiteral("args"), 1}});
  QTest::addRow("method not a text") << cbor(QCborMap{{QStringLiteral("method"), 7}});
}

void MethodCodecTest::malformedCallsAreRefused() {
  QFETCH(QByteArray, bytes);
  QVERIFY(!MethodCodec::decodeCall(bytes));
}

void MethodCodecTest::malformedRepliesAreFailures_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("code");
  QTest::addRow("not CBOR") << QByteArray("\xff", 1) << "channel-error";
  QTest::addRow("not a map") << cbor(QCborValue(3)) << "channel-error";
  QTest::addRow("neither result nor error") << cbor(QCborMap{{QStringLiteral("event"), 1}}) << "channel-error";
  // Codec-level breakage always gives "channel-error", while a well-formed error map with no code
  // gives "unknown", which keeps a bad answer apart from a broken message.
  QTest::addRow("error without a code") << cbor(QCborMap{{QStringLiteral("error"), QCborMap{}}}) << "unknown";
}

void MethodCodecTest::malformedRepliesAreFailures() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, code);
  const auto reply = MethodCodec::decodeReply(bytes);
  // decodeReply does not throw for any of these rows; each yields the PlatformException
  // alternative.
  QVERIFY(std::holds_alternative<PlatformException>(reply));
  QCOMPARE(std::get<PlatformException>(reply).code(), code);
}

QTEST_GUILESS_MAIN(MethodCodecTest)
#include "tst_method_codec.moc"
