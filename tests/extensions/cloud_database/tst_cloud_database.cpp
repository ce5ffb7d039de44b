// The document client with its extension against localcloud: values, whole and merged writes,
// server timestamps, collections over several pages, and the failure codes.

#include <QTest>

#include "support/cloud_session.h"
#include "extensions/cloud_core/rest_call.h"
#include "extensions/cloud_database/collection_paging.h"
#include "support/localcloud_fixture.h"
#include "tavrel/services/cloud/cloud_auth.h"
#include "tavrel/services/cloud/cloud_database.h"

using tavrel::CloudAuth;
using tavrel::CloudDatabase;
using tavrel::DocumentData;
using tavrel::FieldValue;
using tavrel::PlatformException;
using tavrel::Timestamp;
using tavrel::testing::await;

// Runs the document client against a localcloud fixture started once for the whole class. Every
// test signs in its own fresh account, so documents left by earlier tests never collide with the
// one under test.
class CloudDatabaseTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Starts the fixture, points the client at it, starts the session with the fixture's project and
  // key, and leaves no one signed in.
  void initTestCase();
  void cleanup();
  // Checks that each supported value type survives a whole write and a read unchanged, down to its
  // Qt type.
  void valuesComeBackAsWritten();
  void mergeKeepsOtherFieldsAndWholeWriteReplaces();
  void serverTimestampIsTheWriteTime();
  void missingDocumentDoesNotExist();
  // Writes under a page size of 2 so that the listing must follow several pages.
  void collectionIsReadOverEveryPage();
  // Each row names an operation, a path and the code its failure must carry.
  void failuresCarryTheDatabaseCodes_data();
  void failuresCarryTheDatabaseCodes();
  // Checks that the administrator can read another user's profile and replace the code record,
  // which an ordinary account is refused in the failure table.
  void administratorReadsProfilesAndReplacesTheCodeRecord();

 private:
  // Signs a new account in and gives its uid.
  QString signInNew(const char* stem) {
    // Each call creates a new account from the stem, so a test can call it several times, as
    // collectionIsReadOverEveryPage does five times.
    return orvessa::test::signUpNew(stem).uid;
  }

  // The administrator's address proven: a Google credential whose account has it verified
  // (localcloud verifies no password account's address).
  void signInAsAdministrator() {
    // The claims are a JSON text that reports the fixture's administrator address as verified.
    const QString claims = QStringLiteral("{\"sub\":\"administrator\",\"email\":\"%1\",\"email_verified\":true}")
                               .arg(_localcloud->adminEmail());
    await(CloudAuth::instance().signInWithGoogleCredential(claims, QString()));
  }

  // Both are created in initTestCase and live until the class ends, so the server and session are
  // shared by every test.
  std::unique_ptr<orvessa::test::LocalcloudFixture> _localcloud;
  std::unique_ptr<orvessa::test::CloudSession> _session;
};

void CloudDatabaseTest::initTestCase() {
  _localcloud = std::make_unique<orvessa::test::LocalcloudFixture>(
      orvessa::test::LocalcloudFixture::Options{QStringLiteral("demo-orvessa-documents"), {}});
  QVERIFY2(_localcloud->start(), qPrintable(_localcloud->errorString()));
  orvessa::test::pointAt(_localcloud->host(), _localcloud->host());
  _session = std::make_unique<orvessa::test::CloudSession>();
  _session->start(_localcloud->projectId(), _localcloud->apiKey());
  // A test starts signed out and signs in on its own through signInNew or signInAsAdministrator.
  await(CloudAuth::instance().signOut());
}

void CloudDatabaseTest::cleanup() {
  // Runs after every test function. It points the client at the fixture again, undoing the closed
  // port that the "unavailable" row sets. It also resets the page size changed by
  // collectionIsReadOverEveryPage and signs out.
  orvessa::test::pointAt(_localcloud->host(), _localcloud->host());
  tavrel::cloud::setCollectionPageSize(300);
  await(CloudAuth::instance().signOut());
}

void CloudDatabaseTest::valuesComeBackAsWritten() {
  const QString uid = signInNew("values");
  // Covers text outside Latin-1, an empty string, a null, raw bytes including zero, a nested list
  // and map, a key that contains a dot, and an integer. A double cannot hold that integer exactly,
  // so it compares equal only if no step turned it into a double.
  const DocumentData data{
      {QStringLiteral("text"), QStringLiteral("Zürich \u0634 \U0001F600")},
      {QStringLiteral("empty"), QString()},
      {QStringLiteral("integer"), qint64(-9007199254740993)},
      {QStringLiteral("double"), 2.5},
      {QStringLiteral("flag"), true},
      {QStringLiteral("nothing"), QVariant()},
      {QStringLiteral("bytes"), QByteArray("\x00\xff\x10", 3)},
      {QStringLiteral("list"),
       QVariantList{qint64(1), QStringLiteral("two"), QVariantMap{{QStringLiteral("k"), false}}}},
      {QStringLiteral("map"),
       QVariantMap{{QStringLiteral("inner"), qint64(1)}, {QStringLiteral("odd key.with dot"), qint64(2)}}},
      // The database keeps microseconds.
      {QStringLiteral("when"), QVariant::fromValue(Timestamp{1797410000, 123456000})},
  };
  // No merge flag, so this is a whole write.
  await(CloudDatabase::set(QStringLiteral("users/") + uid, data));

  const auto doc = await(CloudDatabase::get(QStringLiteral("users/") + uid));
  QVERIFY(doc.exists);
  QCOMPARE(doc.id, uid);
  // Comparing the key lists catches any field that was added or dropped. The loop then compares
  // each value.
  QCOMPARE(doc.data.keys(), data.keys());
  for (auto it = data.cbegin(); it != data.cend(); ++it) QCOMPARE(doc.data.value(it.key()), it.value());
  // QVariant equality compares numbers across types, so these two checks pin down the exact type
  // that is read back.
  QCOMPARE(doc.data.value(QStringLiteral("integer")).metaType(), QMetaType::fromType<qint64>());
  QCOMPARE(doc.data.value(QStringLiteral("double")).metaType(), QMetaType::fromType<double>());
}

void CloudDatabaseTest::mergeKeepsOtherFieldsAndWholeWriteReplaces() {
  const QString path = QStringLiteral("users/") + signInNew("merge");
  // Each of these three writes merges, so fields that a write does not name are kept.
  await(CloudDatabase::set(path, {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}}, true));
  await(CloudDatabase::set(
      path, {{QStringLiteral("b"), 3}, {QStringLiteral("c"), QVariantMap{{QStringLiteral("d"), 1}}}}, true));
  // This merge into the nested map c adds e and keeps the d written before it, so a merge reaches
  // into nested maps rather than replacing c.
  await(CloudDatabase::set(path, {{QStringLiteral("c"), QVariantMap{{QStringLiteral("e"), 2}}}}, true));
  auto doc = await(CloudDatabase::get(path));
  // Integers written as int come back as qint64.
  const DocumentData merged{
      {QStringLiteral("a"), qint64(1)},
      {QStringLiteral("b"), qint64(3)},
      {QStringLiteral("c"), QVariantMap{{QStringLiteral("d"), qint64(1)}, {QStringLiteral("e"), qint64(2)}}}};
  QCOMPARE(doc.data, merged);

  // Without the merge flag the document is replaced. Only z remains, and a, b and c are gone.
  await(CloudDatabase::set(path, {{QStringLiteral("z"), QStringLiteral("only")}}));
  doc = await(CloudDatabase::get(path));
  QCOMPARE(doc.data, (DocumentData{{QStringLiteral("z"), QStringLiteral("only")}}));
}

void CloudDatabaseTest::serverTimestampIsTheWriteTime() {
  const QString path = QStringLiteral("users/") + signInNew("stamp");
  const QDateTime before = QDateTime::currentDateTimeUtc();
  await(CloudDatabase::set(path,
                           {{QStringLiteral("updatedAt"), QVariant::fromValue(FieldValue::serverTimestamp())},
                            {QStringLiteral("lastLoginAt"), QVariant::fromValue(FieldValue::serverTimestamp())},
                            {QStringLiteral("name"), QStringLiteral("kept")}},
                           true));
  const QDateTime after = QDateTime::currentDateTimeUtc();
  const auto doc = await(CloudDatabase::get(path));
  const QVariant updated = doc.data.value(QStringLiteral("updatedAt"));
  // A server timestamp marker is read back as a Timestamp, not as the marker that was written.
  QCOMPARE(updated.metaType(), QMetaType::fromType<Timestamp>());
  // One commit, one server time for all of its markers.
  QCOMPARE(doc.data.value(QStringLiteral("lastLoginAt")), updated);
  QCOMPARE(doc.data.value(QStringLiteral("name")), QVariant(QStringLiteral("kept")));
  // The server runs on this machine, so its clock is ours give or take a generous minute.
  const QDateTime written = updated.value<Timestamp>().toDateTime();
  QVERIFY(written >= before.addSecs(-60) && written <= after.addSecs(60));
}

// Reads the signed-in user's own document, which no test has written for this new uid.
void CloudDatabaseTest::missingDocumentDoesNotExist() {
  const QString uid = signInNew("missing");
  const auto doc = await(CloudDatabase::get(QStringLiteral("users/") + uid));
  QVERIFY(!doc.exists);
  // Even a missing document carries the last path segment as its id.
  QCOMPARE(doc.id, uid);
  QVERIFY(doc.data.isEmpty());
}

void CloudDatabaseTest::collectionIsReadOverEveryPage() {
  QStringList written;
  for (int i = 0; i < 5; ++i) {
    const QString uid = signInNew("page");
    // Each account writes only its own document. It stores its uid so that the listing can be
    // matched to document ids.
    await(CloudDatabase::set(QStringLiteral("users/") + uid, {{QStringLiteral("uid"), uid}}, true));
    written << uid;
    await(CloudAuth::instance().signOut());
  }
  // With a page size of 2, the five documents and any left by other tests need at least three
  // pages.
  tavrel::cloud::setCollectionPageSize(2);
  // Only the administrator may list users. The "list the users" row shows that an ordinary account
  // is refused.
  signInAsAdministrator();
  const auto docs = await(CloudDatabase::getCollection(QStringLiteral("users")));
  QStringList read;
  for (const auto& doc : docs) {
    QVERIFY(doc.exists);
    // Documents written by other tests may have no uid field, so only those that have one are
    // matched to their id.
    if (doc.data.contains(QStringLiteral("uid"))) QCOMPARE(doc.data.value(QStringLiteral("uid")).toString(), doc.id);
    read << doc.id;
  }
  // No document may be read twice across page boundaries.
  QCOMPARE(read.size(), QSet<QString>(read.cbegin(), read.cend()).size());
  // The collection also holds documents from other tests, so the check is that every written uid
  // is present, not that the lists are equal.
  for (const QString& uid : written) QVERIFY2(read.contains(uid), qPrintable(uid));
}

void CloudDatabaseTest::failuresCarryTheDatabaseCodes_data() {
  QTest::addColumn<QString>("operation");
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("code");
  QTest::addRow("read another's profile") << "get"
                                          << "users/someone-else"
                                          << "permission-denied";
  QTest::addRow("write another's profile") << "set"
                                           << "users/someone-else"
                                           << "permission-denied";
  QTest::addRow("list the users") << "list"
                                  << "users"
                                  << "permission-denied";
  QTest::addRow("read the code record") << "get"
                                        << "admin/totp"
                                        << "permission-denied";
  QTest::addRow("write the code record") << "set"
                                         << "admin/totp"
                                         << "permission-denied";
  // The path "users" names a collection, and reading it as a document is refused.
  QTest::addRow("a collection as a document") << "get"
                                              << "users"
                                              << "invalid-argument";
  QTest::addRow("a path that climbs") << "get"
                                      << "users/../admin/totp"
                                      << "invalid-argument";
  QTest::addRow("an empty segment") << "set"
                                    << "users//x"
                                    << "invalid-argument";
  // This row ignores its path. The test builds a list nested in a list and writes it to the user's
  // own document.
  QTest::addRow("an array in an array") << "nested"
                                        << ""
                                        << "invalid-argument";
  // For this row the test points the client at a local port on which nothing listens.
  QTest::addRow("nobody answers") << "get"
                                  << "users/nobody"
                                  << "unavailable";
}

void CloudDatabaseTest::failuresCarryTheDatabaseCodes() {
  QFETCH(QString, operation);
  QFETCH(QString, path);
  QFETCH(QString, code);
  // The sign-in happens before the port change, so it still reaches the fixture.
  const QString uid = signInNew("failures");
  if (code == QLatin1String("unavailable")) {
    const QString closed = QStringLiteral("127.0.0.1:%1").arg(orvessa::test::freePort());
    // cleanup undoes this by pointing the client at the fixture again.
    qputenv("FIRESTORE_EMULATOR_HOST", closed.toUtf8());
  }
  QString failure;
  // The operation names are distinct, so exactly one of these branches runs for each row.
  if (operation == QLatin1String("get")) failure = orvessa::test::failureOf(CloudDatabase::get(path));
  if (operation == QLatin1String("set"))
    failure = orvessa::test::failureOf(CloudDatabase::set(path, {{QStringLiteral("x"), 1}}, true));
  if (operation == QLatin1String("list")) failure = orvessa::test::failureOf(CloudDatabase::getCollection(path));
  if (operation == QLatin1String("nested")) {
    const QVariantList nested{QVariantList{1}};
    failure =
        orvessa::test::failureOf(CloudDatabase::set(QStringLiteral("users/") + uid, {{QStringLiteral("x"), nested}}));
  }
  QCOMPARE(failure, code);
}

void CloudDatabaseTest::administratorReadsProfilesAndReplacesTheCodeRecord() {
  const QString customer = signInNew("customer");
  // The customer writes its own profile, then signs out so that the administrator's session is the
  // only one.
  await(CloudDatabase::set(QStringLiteral("users/") + customer, {{QStringLiteral("name"), QStringLiteral("C")}}, true));
  await(CloudAuth::instance().signOut());

  signInAsAdministrator();
  QCOMPARE(await(CloudDatabase::get(QStringLiteral("users/") + customer)).data.value(QStringLiteral("name")),
           QVariant(QStringLiteral("C")));

  const QString totp = QStringLiteral("admin/totp");
  // A whole write with a server timestamp, followed by the whole write below that names only
  // enrolled.
  await(CloudDatabase::set(totp, {{QStringLiteral("secret"), QStringLiteral("JBFHX9CSUMMI2IFV")},
                                  {QStringLiteral("enrolled"), false},
                                  {QStringLiteral("email"), _localcloud->adminEmail()},
                                  {QStringLiteral("updatedAt"), QVariant::fromValue(FieldValue::serverTimestamp())}}));
  await(CloudDatabase::set(totp, {{QStringLiteral("enrolled"), true}}));
  // Replaced whole: nothing of the first write is left.
  QCOMPARE(await(CloudDatabase::get(totp)).data, (DocumentData{{QStringLiteral("enrolled"), true}}));
}

// Generates main, which runs the class's slots in order with cleanup after each.
QTEST_MAIN(CloudDatabaseTest)
#include "tst_cloud_database.moc"
