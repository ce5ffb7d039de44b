// The database's JSON forms that no local peer round trip pins down: timestamps with offsets
// and fractions, quoted field paths, and the parts of a merge.

#include <QJsonDocument>
#include <QTest>

#include "extensions/cloud_database/document_values.h"
#include "tavrel/services/cloud/cloud_values.h"

using namespace tavrel::cloud;

// Checks the JSON text forms offline: timestamp parsing and formatting, quoting of field path
// segments, and how a write is split into fields, mask paths and server timestamp paths.
class DocumentValuesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void parseTimestamp_data();
  void parseTimestamp();
  void formatTimestamp();
  void fieldPathSegment_data();
  void fieldPathSegment();
  void mergeTouchesLeavesAndLeavesMarkersToTheServer();
};

// The parser accepts up to nine fraction digits and any UTC offset. It rejects a tenth fraction
// digit, a missing zone, and a calendar day that does not exist.
void DocumentValuesTest::parseTimestamp_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("valid");
  QTest::addColumn<qint64>("seconds");
  QTest::addColumn<int>("nanos");
  QTest::addRow("UTC, whole seconds") << "2026-12-16T08:00:00Z" << true << qint64(1797408000) << 0;
  QTest::addRow("microseconds") << "2026-12-16T08:00:00.123456Z" << true << qint64(1797408000) << 123456000;
  QTest::addRow("nanoseconds") << "2026-12-16T08:00:00.000000001Z" << true << qint64(1797408000) << 1;
  QTest::addRow("one fraction digit") << "2026-12-16T08:00:00.5Z" << true << qint64(1797408000) << 500000000;
  // 10:00 at +02:00 is 08:00 UTC, so the seconds equal the first row's.
  QTest::addRow("east of UTC") << "2026-12-16T10:00:00+02:00" << true << qint64(1797408000) << 0;
  // 03:30 at −04:30 plus 4 h 30 min is 08:00 UTC, again the first row's seconds.
  QTest::addRow("west of UTC") << "2026-12-16T03:30:00-04:30" << true << qint64(1797408000) << 0;
  // Half a second before the epoch is held as −1 second plus 500000000 nanoseconds, so nanos stay
  // non-negative.
  QTest::addRow("before the epoch") << "1969-12-31T23:59:59.5Z" << true << qint64(-1) << 500000000;
  QTest::addRow("ten fraction digits") << "2026-12-16T08:00:00.1234567890Z" << false << qint64(0) << 0;
  QTest::addRow("no zone") << "2026-12-16T08:00:00" << false << qint64(0) << 0;
  QTest::addRow("no such day") << "2026-02-30T08:00:00Z" << false << qint64(0) << 0;
}

void DocumentValuesTest::parseTimestamp() {
  QFETCH(QString, text);
  QFETCH(bool, valid);
  QFETCH(qint64, seconds);
  QFETCH(int, nanos);
  const auto parsed = tavrel::cloud::parseTimestamp(text);
  QCOMPARE(parsed.has_value(), valid);
  // A rejected text has no value to compare.
  if (!valid) return;
  QCOMPARE(parsed->first, seconds);
  QCOMPARE(parsed->second, nanos);
}

void DocumentValuesTest::formatTimestamp() {
  // Zero nanoseconds gives no fraction. A non-zero value gives nine digits, so 1200 becomes
  // .000001200.
  QCOMPARE(tavrel::cloud::formatTimestamp(1797408000, 0), QStringLiteral("2026-12-16T08:00:00Z"));
  QCOMPARE(tavrel::cloud::formatTimestamp(1797408000, 1200), QStringLiteral("2026-12-16T08:00:00.000001200Z"));
  // The negative-second case must survive formatting and parsing back.
  const auto back = tavrel::cloud::parseTimestamp(tavrel::cloud::formatTimestamp(-1, 500000000));
  QCOMPARE(back, (std::optional<std::pair<qint64, qint32>>{{-1, 500000000}}));
}

// A name that is not plain is wrapped in backticks, and a backtick or backslash inside it is
// escaped with a backslash.
void DocumentValuesTest::fieldPathSegment_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("segment");
  QTest::addRow("plain") << "lastLoginAt"
                         << "lastLoginAt";
  QTest::addRow("leading digit") << "1st"
                                 << "`1st`";
  QTest::addRow("dot") << "a.b"
                       << "`a.b`";
  QTest::addRow("backtick and backslash") << "a`b\\c"
                                          << "`a\\`b\\\\c`";
}

void DocumentValuesTest::fieldPathSegment() {
  QFETCH(QString, name);
  QFETCH(QString, segment);
  QCOMPARE(tavrel::cloud::fieldPathSegment(name), segment);
}

void DocumentValuesTest::mergeTouchesLeavesAndLeavesMarkersToTheServer() {
  const QCborMap data = tavrel::cloudcodec::encode(tavrel::DocumentData{
      {QStringLiteral("name"), QStringLiteral("N")},
      {QStringLiteral("updatedAt"), QVariant::fromValue(tavrel::FieldValue::serverTimestamp())},
      {QStringLiteral("nested"),
       QVariantMap{{QStringLiteral("x.y"), 1},
                   {QStringLiteral("at"), QVariant::fromValue(tavrel::FieldValue::serverTimestamp())}}},
      {QStringLiteral("empty"), QVariantMap{}},
  });
  // encodeWrite splits the encoded map into the fields to send, the mask paths and the server
  // timestamp paths.
  const WriteParts parts = encodeWrite(data);
  // The mask holds leaf paths listed by name. The empty map counts as a leaf, and "x.y" is quoted
  // as one segment. Marker fields are left out of the mask.
  QCOMPARE(parts.maskPaths,
           (QStringList{QStringLiteral("empty"), QStringLiteral("name"), QStringLiteral("nested.`x.y`")}));
  // Markers are collected by path at any depth, including the one inside nested.
  QCOMPARE(parts.serverTimestampPaths, (QStringList{QStringLiteral("nested.at"), QStringLiteral("updatedAt")}));
  // Marker fields are removed from the fields, so the server alone sets their values.
  QVERIFY(!parts.fields.contains(QStringLiteral("updatedAt")));
  const QJsonObject nested = parts.fields.value(QStringLiteral("nested")).toObject();
  // Only x.y is left in nested, its integer written as the string "1".
  QCOMPARE(QJsonDocument(nested).toJson(QJsonDocument::Compact),
           QByteArray(R"({"mapValue":{"fields":{"x.y":{"integerValue":"1"}}}})"));
}

QTEST_MAIN(DocumentValuesTest)
#include "tst_document_values.moc"
