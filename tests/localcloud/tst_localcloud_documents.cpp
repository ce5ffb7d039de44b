// Document reads, merges, replaces, collection paging, access rules and refusal of bad input,
// against the real localcloud program.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QTest>

#include "rest_client.h"
#include "support/localcloud_fixture.h"

using namespace orvessa::test;

namespace {

// The unpadded URL-safe base64 that each segment of a JWT uses.
QByteArray b64url(const QByteArray& data) {
  return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Builds `header.payload.signature` with an HMAC-SHA256 signature over the first two segments.
// `alg` only changes the header. An empty key leaves the signature segment empty, giving
// `header.payload.`. Used to forge the tokens of `badTokens`.
QString signedJwt(const QJsonObject& claims, const QByteArray& key, const QByteArray& alg = "HS256") {
  const QByteArray input = b64url("{\"alg\":\"" + alg + "\",\"typ\":\"JWT\"}") + '.' +
                           b64url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
  const QByteArray signature =
      key.isEmpty() ? QByteArray() : b64url(QMessageAuthenticationCode::hash(input, key, QCryptographicHash::Sha256));
  return QString::fromLatin1(input + '.' + signature);
}

// Missing pieces give an empty object, so a missing `fields` fails the comparison instead of
// crashing.
QJsonObject fieldsOf(const RestReply& reply) { return reply.json.value(QStringLiteral("fields")).toObject(); }

// Empty when the field is missing or holds no timestamp, so a comparison with a commit time fails
// visibly.
QString timestampOf(const QJsonObject& fields, const QString& name) {
  return fields.value(name).toObject().value(QStringLiteral("timestampValue")).toString();
}

// Keeps the writes in the given order, which the server applies in turn within one commit.
QJsonObject commitOf(std::initializer_list<QJsonObject> writes) {
  QJsonArray list;
  for (const QJsonObject& w : writes) list.append(w);
  return {{QStringLiteral("writes"), list}};
}

// A signed-in account: `uid` is the sign-in's `localId`, and `idToken` is sent with every request.
// Both are empty when the sign-in fails.
struct Account {
  QString uid;
  QString idToken;
};

}  // namespace

// Every test shares one localcloud, started once. Documents written by one test stay for later
// ones; `listEveryPage`, for instance, counts every users document written so far.
class TestLocalcloudDocuments : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Alice and Bob are ordinary customers. The third account becomes the administrator, which later
  // tests rely on for listing users and for `admin/totp`.
  void initTestCase() {
    QVERIFY2(_cloud.start(), qPrintable(_cloud.errorString()));
    _rest = std::make_unique<RestClient>(_cloud);
    _alice = google(QStringLiteral("alice"), QStringLiteral("alice@example.com"));
    _bob = google(QStringLiteral("bob"), QStringLiteral("bob@example.com"));
    // The administrator is recognised by address, whatever its case.
    _admin = google(QStringLiteral("admin"), _cloud.adminEmail().toUpper());
    QVERIFY(!_alice.idToken.isEmpty() && !_bob.idToken.isEmpty() && !_admin.idToken.isEmpty());
  }

  // Creates Alice's document with a three-field mask and two server-time transforms. It then
  // merges with a smaller mask, and finally replaces the document whole with every value kind.
  void mergeAndReplace() {
    const QString path = QStringLiteral("users/") + _alice.uid;
    const QStringList mask{QStringLiteral("name"), QStringLiteral("phone"), QStringLiteral("city")};
    RestReply reply = _rest->commit(
        commitOf({_rest->updateWrite(path,
                                     stringFields({{QStringLiteral("name"), QStringLiteral("Alice")},
                                                   {QStringLiteral("phone"), QStringLiteral("0501")},
                                                   {QStringLiteral("city"), QStringLiteral("Haifa")}}),
                                     &mask, {QStringLiteral("updatedAt"), QStringLiteral("lastLoginAt")})}),
        _alice.idToken);
    QCOMPARE(reply.status, 200);
    const QString commitTime = reply.json.value(QStringLiteral("commitTime")).toString();
    const QJsonArray transformResults = reply.json.value(QStringLiteral("writeResults"))
                                            .toArray()
                                            .first()
                                            .toObject()
                                            .value(QStringLiteral("transformResults"))
                                            .toArray();
    // One result per transform: `updatedAt` and `lastLoginAt`. Both must equal the commit time,
    // not the time each was applied.
    QCOMPARE(transformResults.size(), 2);
    for (const QJsonValue& result : transformResults)
      QCOMPARE(result.toObject().value(QStringLiteral("timestampValue")).toString(), commitTime);

    RestReply read = _rest->getDocument(path, _alice.idToken);
    QCOMPARE(read.status, 200);
    // The document's `name` is its full resource name, not the short path.
    QCOMPARE(read.json.value(QStringLiteral("name")).toString(), _rest->documentName(path));
    QCOMPARE(timestampOf(fieldsOf(read), QStringLiteral("updatedAt")), commitTime);
    QCOMPARE(timestampOf(fieldsOf(read), QStringLiteral("lastLoginAt")), commitTime);
    const QString createTime = read.json.value(QStringLiteral("createTime")).toString();
    // The document is new, so it was created at the commit time.
    QCOMPARE(createTime, commitTime);

    // A merge changes the masked fields only: a masked field missing from the data goes,
    // a field outside the mask is neither written nor removed.
    const QStringList phoneAndCity{QStringLiteral("phone"), QStringLiteral("city")};
    // The mask is phone and city, while the data holds phone and name. Phone changes, name is
    // ignored for lying outside the mask, and city is removed for being masked yet absent.
    reply =
        _rest->commit(commitOf({_rest->updateWrite(path,
                                                   stringFields({{QStringLiteral("phone"), QStringLiteral("0502")},
                                                                 {QStringLiteral("name"), QStringLiteral("Ignored")}}),
                                                   &phoneAndCity)}),
                      _alice.idToken);
    QCOMPARE(reply.status, 200);
    read = _rest->getDocument(path, _alice.idToken);
    QJsonObject fields = fieldsOf(read);
    QCOMPARE(fields.value(QStringLiteral("name")).toObject().value(QStringLiteral("stringValue")).toString(),
             QStringLiteral("Alice"));
    QCOMPARE(fields.value(QStringLiteral("phone")).toObject().value(QStringLiteral("stringValue")).toString(),
             QStringLiteral("0502"));
    QVERIFY(!fields.contains(QStringLiteral("city")));
    // `updatedAt` lies outside this mask, so it keeps the first commit's time.
    QCOMPARE(timestampOf(fields, QStringLiteral("updatedAt")), commitTime);
    QCOMPARE(read.json.value(QStringLiteral("createTime")).toString(), createTime);
    // The second commit is later, so the update time must be later too, while `createTime` stays.
    QVERIFY(read.json.value(QStringLiteral("updateTime")).toString() > commitTime);

    // Without a mask the document is replaced whole; every value kind comes back as written.
    const QJsonObject values{
        {QStringLiteral("s"), QJsonObject{{QStringLiteral("stringValue"), QStringLiteral("نص")}}},
        {QStringLiteral("i"), QJsonObject{{QStringLiteral("integerValue"), QStringLiteral("-9007199254740993")}}},
        {QStringLiteral("d"), QJsonObject{{QStringLiteral("doubleValue"), 2.5}}},
        {QStringLiteral("b"), QJsonObject{{QStringLiteral("booleanValue"), true}}},
        {QStringLiteral("n"), QJsonObject{{QStringLiteral("nullValue"), QJsonValue::Null}}},
        {QStringLiteral("t"),
         QJsonObject{{QStringLiteral("timestampValue"), QStringLiteral("2026-12-16T08:00:00.123456Z")}}},
        {QStringLiteral("y"), QJsonObject{{QStringLiteral("bytesValue"), QStringLiteral("AAEC")}}},
        {QStringLiteral("a"),
         QJsonObject{{QStringLiteral("arrayValue"),
                      QJsonObject{{QStringLiteral("values"),
                                   QJsonArray{QJsonObject{{QStringLiteral("stringValue"), QStringLiteral("x")}}}}}}}},
        {QStringLiteral("m"), QJsonObject{{QStringLiteral("mapValue"),
                                           QJsonObject{{QStringLiteral("fields"),
                                                        stringFields({{QStringLiteral("k"), QStringLiteral("v")}})}}}}},
    };
    // What is written differs from what must come back. The time is the same instant written with
    // a +02:00 offset and nanoseconds, and it returns in UTC with six fractional digits. The
    // integer has a leading zero that must be dropped. Its value, one past 2^53 in size, cannot be
    // held exactly by a double, so it must survive as text.
    QJsonObject written = values;
    written.insert(QStringLiteral("t"), QJsonObject{{QStringLiteral("timestampValue"),
                                                     QStringLiteral("2026-12-16T10:00:00.123456789+02:00")}});
    written.insert(QStringLiteral("i"),
                   QJsonObject{{QStringLiteral("integerValue"), QStringLiteral("-09007199254740993")}});
    // A null mask replaces the document. Name, phone and `updatedAt` disappear, as the exact
    // comparison with `values` shows.
    reply = _rest->commit(commitOf({_rest->updateWrite(path, written, nullptr)}), _alice.idToken);
    QCOMPARE(reply.status, 200);
    read = _rest->getDocument(path, _alice.idToken);
    QCOMPARE(fieldsOf(read), values);
    // Replacing keeps the original creation time.
    QCOMPARE(read.json.value(QStringLiteral("createTime")).toString(), createTime);
  }

  void oneServerTimePerCommit() {
    // Two documents in one commit get the same server time.
    const QString own = QStringLiteral("users/") + _admin.uid;
    // The first write replaces the administrator's own document with no fields, so it holds only
    // `updatedAt` afterwards. The second writes the administrator-only record. Both transforms
    // must get the single commit time.
    const QJsonObject body = commitOf({
        _rest->updateWrite(own, {}, nullptr, {QStringLiteral("updatedAt")}),
        _rest->updateWrite(QStringLiteral("admin/totp"),
                           stringFields({{QStringLiteral("secret"), QStringLiteral("JBFHX9CSUMMI2IFV")}}), nullptr,
                           {QStringLiteral("updatedAt")}),
    });
    const RestReply reply = _rest->commit(body, _admin.idToken);
    QCOMPARE(reply.status, 200);
    const QString commitTime = reply.json.value(QStringLiteral("commitTime")).toString();
    QCOMPARE(timestampOf(fieldsOf(_rest->getDocument(own, _admin.idToken)), QStringLiteral("updatedAt")), commitTime);
    QCOMPARE(timestampOf(fieldsOf(_rest->getDocument(QStringLiteral("admin/totp"), _admin.idToken)),
                         QStringLiteral("updatedAt")),
             commitTime);
  }

  // A later write of a commit starts from what the earlier writes of the same commit made.
  void writesOfOneCommitBuildOnEachOther() {
    // A fresh account, so the document starts out missing. The three writes replace it with `a`,
    // then merge `b`, then merge `c`. Only if each write starts from the one before does the
    // result hold all three.
    const Account account = google(QStringLiteral("stacked"), QStringLiteral("stacked@example.com"));
    const QString path = QStringLiteral("users/") + account.uid;
    const QStringList b{QStringLiteral("b")};
    const QStringList c{QStringLiteral("c")};
    const RestReply reply = _rest->commit(
        commitOf({_rest->updateWrite(path, stringFields({{QStringLiteral("a"), QStringLiteral("1")}}), nullptr),
                  _rest->updateWrite(path, stringFields({{QStringLiteral("b"), QStringLiteral("2")}}), &b),
                  _rest->updateWrite(path, stringFields({{QStringLiteral("c"), QStringLiteral("3")}}), &c)}),
        account.idToken);
    QCOMPARE(reply.status, 200);
    const RestReply read = _rest->getDocument(path, account.idToken);
    QCOMPARE(fieldsOf(read), stringFields({{QStringLiteral("a"), QStringLiteral("1")},
                                           {QStringLiteral("b"), QStringLiteral("2")},
                                           {QStringLiteral("c"), QStringLiteral("3")}}));
    // The document was created by this very commit, even though three writes touched it.
    QCOMPARE(read.json.value(QStringLiteral("createTime")).toString(),
             reply.json.value(QStringLiteral("commitTime")).toString());
  }

  // A mask reaches into maps: a path set in the write is set there and its siblings kept, a
  // path the write leaves out is removed, a path through a value that is no map makes it one
  // when set and leaves it when removed, and maps are made on the way down.
  void masksReachIntoMaps() {
    // Traced: `m.y` is set and `m.k` kept, while `m.x` is masked but absent, so it goes. `s.z` is
    // absent from the data, so the text `s` stays. `p.q` is set, so the text `p` becomes a map.
    // `t.u.v` creates the maps `t` and `u` on the way down.
    const Account account = google(QStringLiteral("nested"), QStringLiteral("nested@example.com"));
    const QString path = QStringLiteral("users/") + account.uid;
    const auto map = [](const QJsonObject& fields) {
      return QJsonObject{{QStringLiteral("mapValue"), QJsonObject{{QStringLiteral("fields"), fields}}}};
    };
    const auto text = [](const QString& value) { return QJsonObject{{QStringLiteral("stringValue"), value}}; };
    const QJsonObject before{{QStringLiteral("m"), map({{QStringLiteral("k"), text(QStringLiteral("kept"))},
                                                        {QStringLiteral("x"), text(QStringLiteral("gone"))}})},
                             {QStringLiteral("s"), text(QStringLiteral("plain"))},
                             {QStringLiteral("p"), text(QStringLiteral("plain"))}};
    // Dots in a mask path step into maps, one segment per map.
    const QStringList mask{QStringLiteral("m.y"), QStringLiteral("m.x"), QStringLiteral("s.z"), QStringLiteral("p.q"),
                           QStringLiteral("t.u.v")};
    const QJsonObject merged{
        {QStringLiteral("m"), map({{QStringLiteral("y"), text(QStringLiteral("new"))}})},
        {QStringLiteral("p"), map({{QStringLiteral("q"), text(QStringLiteral("in p"))}})},
        {QStringLiteral("t"),
         map({{QStringLiteral("u"), map({{QStringLiteral("v"), text(QStringLiteral("deep"))}})}})}};
    // The first write replaces the document with `before`; the masked write then applies on top of
    // it within the same commit.
    const RestReply reply =
        _rest->commit(commitOf({_rest->updateWrite(path, before, nullptr), _rest->updateWrite(path, merged, &mask)}),
                      account.idToken);
    QCOMPARE(reply.status, 200);
    const QJsonObject expected{
        {QStringLiteral("m"), map({{QStringLiteral("k"), text(QStringLiteral("kept"))},
                                   {QStringLiteral("y"), text(QStringLiteral("new"))}})},
        {QStringLiteral("s"), text(QStringLiteral("plain"))},
        {QStringLiteral("p"), map({{QStringLiteral("q"), text(QStringLiteral("in p"))}})},
        {QStringLiteral("t"),
         map({{QStringLiteral("u"), map({{QStringLiteral("v"), text(QStringLiteral("deep"))}})}})}};
    QCOMPARE(fieldsOf(_rest->getDocument(path, account.idToken)), expected);
  }

  // Adds five users documents and lists them whole, then lists them two at a time. Paging must
  // give the same names in the same order, with no repeats or gaps.
  void listEveryPage() {
    QStringList expected;
    for (int i = 0; i < 5; ++i) {
      const Account account = google(QStringLiteral("page%1").arg(i), QStringLiteral("page%1@example.com").arg(i));
      const QString path = QStringLiteral("users/") + account.uid;
      QCOMPARE(
          _rest
              ->commit(
                  commitOf({_rest->updateWrite(path, stringFields({{QStringLiteral("uid"), account.uid}}), nullptr)}),
                  account.idToken)
              .status,
          200);
    }
    // Every users document written by any test so far, in id order.
    const RestReply whole = _rest->listDocuments(QStringLiteral("users"), _admin.idToken);
    QCOMPARE(whole.status, 200);
    QVERIFY(!whole.json.contains(QStringLiteral("nextPageToken")));
    for (const QJsonValue& doc : whole.json.value(QStringLiteral("documents")).toArray())
      expected.append(doc.toObject().value(QStringLiteral("name")).toString());
    QVERIFY2(expected.size() >= 5, whole.body.constData());

    QStringList paged;
    QString token;
    int pages = 0;
    do {
      // Pages of two: with seven documents, for example, the pages hold 2, 2, 2 and 1, and the
      // last one has no token.
      const RestReply page = _rest->listDocuments(QStringLiteral("users"), _admin.idToken, 2, token);
      QCOMPARE(page.status, 200);
      const QJsonArray docs = page.json.value(QStringLiteral("documents")).toArray();
      QVERIFY(docs.size() <= 2);
      for (const QJsonValue& doc : docs) paged.append(doc.toObject().value(QStringLiteral("name")).toString());
      token = page.json.value(QStringLiteral("nextPageToken")).toString();
      // More pages than documents can only mean a token that never runs out. This bound stops such
      // a loop.
      QVERIFY(++pages <= expected.size());
    } while (!token.isEmpty());
    QCOMPARE(paged, expected);

    // A page token that cannot be decoded is a bad request, not an empty page.
    const RestReply badToken = _rest->listDocuments(QStringLiteral("users"), _admin.idToken, 2, QStringLiteral("%%%"));
    QCOMPARE(badToken.status, 400);
    const RestReply empty = _rest->listDocuments(QStringLiteral("nothing"), _admin.idToken);
    // The rules allow listing only `users`, so listing another collection is refused even for the
    // administrator rather than answered with an empty list.
    QCOMPARE(empty.status, 403);
  }

  // `{alice}` and `{bob}` are replaced by the uids at run time. "read" is a get, "list" a list,
  // and "write" a replacing commit.
  void accessRules_data() {
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("allowed");
    QTest::addRow("owner reads own") << "alice"
                                     << "read"
                                     << "users/{alice}" << true;
    QTest::addRow("owner writes own") << "alice"
                                      << "write"
                                      << "users/{alice}" << true;
    QTest::addRow("reads another's") << "alice"
                                     << "read"
                                     << "users/{bob}" << false;
    QTest::addRow("writes another's") << "alice"
                                      << "write"
                                      << "users/{bob}" << false;
    QTest::addRow("lists users") << "alice"
                                 << "list"
                                 << "users" << false;
    QTest::addRow("reads admin/totp") << "alice"
                                      << "read"
                                      << "admin/totp" << false;
    QTest::addRow("writes admin/totp") << "alice"
                                       << "write"
                                       << "admin/totp" << false;
    QTest::addRow("writes other collection") << "alice"
                                             << "write"
                                             << "notes/{alice}" << false;
    QTest::addRow("writes below own") << "alice"
                                      << "write"
                                      << "users/{alice}/private/x" << false;
    QTest::addRow("admin reads a customer") << "admin"
                                            << "read"
                                            << "users/{bob}" << true;
    QTest::addRow("admin lists users") << "admin"
                                       << "list"
                                       << "users" << true;
    QTest::addRow("admin writes a customer") << "admin"
                                             << "write"
                                             << "users/{bob}" << false;
    QTest::addRow("admin reads admin/totp") << "admin"
                                            << "read"
                                            << "admin/totp" << true;
    QTest::addRow("admin writes admin/totp") << "admin"
                                             << "write"
                                             << "admin/totp" << true;
    QTest::addRow("admin reads other") << "admin"
                                       << "read"
                                       << "admin/other" << false;
  }

  // Every row first writes Bob's document and snapshots it. That way a refused access to it is a
  // 403 rather than a 404, and a refused write can be shown to have changed nothing.
  void accessRules() {
    QFETCH(QString, who);
    QFETCH(QString, operation);
    QFETCH(QString, path);
    QFETCH(bool, allowed);
    path.replace(QStringLiteral("{alice}"), _alice.uid).replace(QStringLiteral("{bob}"), _bob.uid);
    // Every caller other than the administrator is Alice.
    const Account& caller = who == QLatin1String("admin") ? _admin : _alice;
    // Bob's document exists, so a refused read or write is told apart from a missing one.
    const QString bobPath = QStringLiteral("users/") + _bob.uid;
    QCOMPARE(_rest
                 ->commit(commitOf({_rest->updateWrite(
                              bobPath, stringFields({{QStringLiteral("name"), QStringLiteral("Bob")}}), nullptr)}),
                          _bob.idToken)
                 .status,
             200);
    const RestReply bobBefore = _rest->getDocument(bobPath, _bob.idToken);

    RestReply reply;
    if (operation == QLatin1String("read"))
      reply = _rest->getDocument(path, caller.idToken);
    else if (operation == QLatin1String("list"))
      reply = _rest->listDocuments(path, caller.idToken);
    else
      reply = _rest->commit(commitOf({_rest->updateWrite(
                                path, stringFields({{QStringLiteral("name"), QStringLiteral("Mallory")}}), nullptr)}),
                            caller.idToken);
    if (allowed) {
      // An allowed read may still find no document; that is a 404, not a refusal.
      QVERIFY2(reply.status == 200 || (operation == QLatin1String("read") && reply.status == 404),
               reply.body.constData());
    } else {
      // A refusal must give 403 `PERMISSION_DENIED` and leak no document fields or listing.
      QCOMPARE(reply.status, 403);
      QCOMPARE(reply.errorStatus(), QStringLiteral("PERMISSION_DENIED"));
      QVERIFY(!reply.json.contains(QStringLiteral("fields")));
      QVERIFY(!reply.json.contains(QStringLiteral("documents")));
    }
    // Bob's document must be unchanged after every row, except an allowed write to it.
    if (!(allowed && operation == QLatin1String("write") && path == bobPath))
      QCOMPARE(_rest->getDocument(bobPath, _bob.idToken).json, bobBefore.json);
  }

  void badInput_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("errorStatus");

    // Data functions run after `initTestCase`, so `_rest` and `_cloud` are ready here.
    const QString commit = _rest->commitPath();
    const QString name = QStringLiteral("projects/%1/databases/(default)/documents/users/UID").arg(_cloud.projectId());
    // Builds a commit with one update of `users/UID`, where UID becomes Alice's uid. `extra` is
    // appended inside the write, after `update`, to add a mask or transforms.
    const auto write = [&](const QByteArray& fields, const QByteArray& extra = {}) {
      return "{\"writes\":[{\"update\":{\"name\":\"" + name.toUtf8() + "\",\"fields\":" + fields + "}" + extra + "}]}";
    };
    QTest::addRow("broken JSON") << QByteArray("POST") << commit << QByteArray("{\"writes\":[{") << 400
                                 << "INVALID_ARGUMENT";
    QTest::addRow("not an object") << QByteArray("POST") << commit << QByteArray("[]") << 400 << "INVALID_ARGUMENT";
    QTest::addRow("writes not a list") << QByteArray("POST") << commit << QByteArray("{\"writes\":{}}") << 400
                                       << "INVALID_ARGUMENT";
    QTest::addRow("string a number") << QByteArray("POST") << commit << write("{\"bad\":{\"stringValue\":5}}") << 400
                                     << "INVALID_ARGUMENT";
    QTest::addRow("integer not digits") << QByteArray("POST") << commit << write("{\"bad\":{\"integerValue\":\"12a\"}}")
                                        << 400 << "INVALID_ARGUMENT";
    // Twenty digits is beyond the largest signed 64-bit integer, about 9.22×10^18.
    QTest::addRow("integer too large") << QByteArray("POST") << commit
                                       << write("{\"bad\":{\"integerValue\":\"99999999999999999999\"}}") << 400
                                       << "INVALID_ARGUMENT";
    QTest::addRow("timestamp not a time")
        << QByteArray("POST") << commit << write("{\"bad\":{\"timestampValue\":\"yesterday\"}}") << 400
        << "INVALID_ARGUMENT";
    // The +01:00 offset puts this instant one hour before the first moment of year 1 in UTC. Only
    // the offset takes it out of range, and likewise -01:00 in the next row pushes past year 9999.
    QTest::addRow("timestamp before year 1")
        << QByteArray("POST") << commit << write("{\"bad\":{\"timestampValue\":\"0001-01-01T00:00:00+01:00\"}}") << 400
        << "INVALID_ARGUMENT";
    QTest::addRow("timestamp after 9999")
        << QByteArray("POST") << commit << write("{\"bad\":{\"timestampValue\":\"9999-12-31T23:59:59-01:00\"}}") << 400
        << "INVALID_ARGUMENT";
    QTest::addRow("bytes not base64") << QByteArray("POST") << commit << write("{\"bad\":{\"bytesValue\":\"@@@\"}}")
                                      << 400 << "INVALID_ARGUMENT";
    QTest::addRow("two kinds") << QByteArray("POST") << commit
                               << write("{\"bad\":{\"stringValue\":\"a\",\"booleanValue\":true}}") << 400
                               << "INVALID_ARGUMENT";
    QTest::addRow("unknown kind") << QByteArray("POST") << commit << write("{\"bad\":{\"textValue\":\"a\"}}") << 400
                                  << "INVALID_ARGUMENT";
    QTest::addRow("bare value") << QByteArray("POST") << commit << write("{\"bad\":\"a\"}") << 400
                                << "INVALID_ARGUMENT";
    QTest::addRow("fields a list") << QByteArray("POST") << commit << write("[]") << 400 << "INVALID_ARGUMENT";
    QTest::addRow("nested bad value") << QByteArray("POST") << commit
                                      << write(
                                             "{\"bad\":{\"mapValue\":{\"fields\":{\"x\":{\"booleanValue\":\"yes\"}}}}}")
                                      << 400 << "INVALID_ARGUMENT";
    QTest::addRow("mask not a list") << QByteArray("POST") << commit
                                     << write("{}", ",\"updateMask\":{\"fieldPaths\":\"bad\"}") << 400
                                     << "INVALID_ARGUMENT";
    QTest::addRow("other transform")
        << QByteArray("POST") << commit
        << write("{}", ",\"updateTransforms\":[{\"fieldPath\":\"bad\",\"increment\":{\"integerValue\":\"1\"}}]") << 400
        << "INVALID_ARGUMENT";
    // Left without its closing bracket, so a row can add a second transform or just close the
    // list.
    const QByteArray serverTime = ",\"updateTransforms\":[{\"fieldPath\":\"t\",\"setToServerValue\":\"REQUEST_TIME\"}";
    // A field may not be both masked for data and set to server time in one write.
    QTest::addRow("transform of a masked field")
        << QByteArray("POST") << commit << write("{}", ",\"updateMask\":{\"fieldPaths\":[\"t\"]}" + serverTime + "]")
        << 400 << "INVALID_ARGUMENT";
    QTest::addRow("transform of a written field")
        << QByteArray("POST") << commit << write("{\"t\":{\"stringValue\":\"x\"}}", serverTime + "]") << 400
        << "INVALID_ARGUMENT";
    QTest::addRow("two transforms of one field")
        << QByteArray("POST") << commit
        << write("{}", serverTime + ",{\"fieldPath\":\"t\",\"setToServerValue\":\"REQUEST_TIME\"}]") << 400
        << "INVALID_ARGUMENT";
    QTest::addRow("other project") << QByteArray("POST") << commit
                                   << QByteArray(
                                          "{\"writes\":[{\"update\":{\"name\":\"projects/elsewhere/databases/(default)/"
                                          "documents/users/UID\",\"fields\":{\"bad\":{\"stringValue\":\"x\"}}}}]}")
                                   << 400 << "INVALID_ARGUMENT";
    // One bad write keeps the good write before it from being stored.
    QTest::addRow("second write bad") << QByteArray("POST") << commit
                                      << QByteArray("{\"writes\":[{\"update\":{\"name\":\"" + name.toUtf8() +
                                                    "\",\"fields\":{\"bad\":{\"stringValue\":\"first\"}}}},"
                                                    "{\"update\":{\"name\":\"" +
                                                    name.toUtf8() +
                                                    "\",\"fields\":{\"bad\":{\"integerValue\":true}}}}]}")
                                      << 400 << "INVALID_ARGUMENT";
    // The second write targets another user's document and is refused by the rules. The first
    // write must not be stored either.
    QTest::addRow("second write refused")
        << QByteArray("POST") << commit
        << QByteArray("{\"writes\":[{\"update\":{\"name\":\"" + name.toUtf8() +
                      "\",\"fields\":{\"bad\":{\"stringValue\":\"first\"}}}},"
                      "{\"update\":{\"name\":\"" +
                      name.toUtf8().replace("/users/UID", "/users/other") + "\",\"fields\":{}}}]}")
        << 403 << "PERMISSION_DENIED";
    // Delete writes are not accepted at all.
    QTest::addRow("delete write") << QByteArray("POST") << commit
                                  << QByteArray("{\"writes\":[{\"delete\":\"" + name.toUtf8() + "\"}]}") << 400
                                  << "INVALID_ARGUMENT";
    QTest::addRow("unknown address") << QByteArray("GET") << QStringLiteral("/v2/anything") << QByteArray() << 404
                                     << "NOT_FOUND";
    QTest::addRow("unknown root") << QByteArray("POST") << QStringLiteral("/") << QByteArray("{}") << 404
                                  << "NOT_FOUND";
    QTest::addRow("other database")
        << QByteArray("GET")
        << QStringLiteral("/v1/projects/%1/databases/other/documents/users/UID").arg(_cloud.projectId()) << QByteArray()
        << 404 << "NOT_FOUND";
    // A document PATCH is answered 405 with `UNIMPLEMENTED`; only commits write.
    QTest::addRow("patch a document") << QByteArray("PATCH") << QStringLiteral("/v1/") + name
                                      << write("{\"bad\":{\"stringValue\":\"x\"}}") << 405 << "UNIMPLEMENTED";
    // Ids of the form `__x__` are reserved and refused as invalid.
    QTest::addRow("reserved id")
        << QByteArray("GET")
        << QStringLiteral("/v1/projects/%1/databases/(default)/documents/users/__x__").arg(_cloud.projectId())
        << QByteArray() << 400 << "INVALID_ARGUMENT";
  }

  // Sends the raw request as Alice. The HTTP status, the error's status name and the `code` field
  // in the error body must agree. The message must not be empty, and Alice's document must be
  // exactly as before.
  void badInput() {
    QFETCH(QByteArray, method);
    QFETCH(QString, address);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, errorStatus);
    const QString path = QStringLiteral("users/") + _alice.uid;
    const RestReply before = _rest->getDocument(path, _alice.idToken);
    body.replace("UID", _alice.uid.toUtf8());
    address.replace(QStringLiteral("UID"), _alice.uid);

    const RestReply reply = _rest->send(method, address, body, "application/json", _alice.idToken);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.errorStatus(), errorStatus);
    QCOMPARE(reply.json.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toInt(), status);
    QVERIFY(!reply.errorMessage().isEmpty());
    QCOMPARE(_rest->getDocument(path, _alice.idToken).json, before.json);
  }

  // A field path nests one map per segment; one deeper than any document can hold is refused
  // before it is walked, so it neither stalls nor crashes the server.
  // A value's depth is the number of field names on its path, an array element counting as one
  // more; the deepest a document holds is the deepest a field path reaches.
  void deepValues_data() {
    QTest::addColumn<bool>("inArray");
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("status");
    // Depth 20 must be stored and 21 refused, both when the deepest value is a map field and when
    // it is an array element.
    for (const bool inArray : {false, true}) {
      const char* where = inArray ? "array element" : "map field";
      QTest::addRow("%s at depth 20", where) << inArray << 20 << 200;
      QTest::addRow("%s at depth 21", where) << inArray << 21 << 400;
    }
  }

  void deepValues() {
    QFETCH(bool, inArray);
    QFETCH(int, depth);
    QFETCH(int, status);
    // Wraps a value as field `a` of a new map, adding one field name to its path.
    const auto map = [](const QJsonValue& inner) {
      return QJsonObject{{QStringLiteral("mapValue"),
                          QJsonObject{{QStringLiteral("fields"), QJsonObject{{QStringLiteral("a"), inner}}}}}};
    };
    QJsonValue value = QJsonObject{{QStringLiteral("stringValue"), QStringLiteral("deepest")}};
    // The top-level field `a` is one name, so 20 names need 19 wrapping maps. An array takes one
    // of them: top field, 18 maps and the element give 1 + 18 + 1 = 20.
    int above = depth - 1;
    if (inArray) {
      value = QJsonObject{{QStringLiteral("arrayValue"), QJsonObject{{QStringLiteral("values"), QJsonArray{value}}}}};
      --above;
    }
    for (int i = 0; i < above; ++i) value = map(value);
    // The same `sub` as in `masksReachIntoMaps`, so this is the same document. A null mask
    // replaces it.
    const Account deep = google(QStringLiteral("nested"), QStringLiteral("nested@example.com"));
    const QString path = QStringLiteral("users/") + deep.uid;
    const RestReply reply =
        _rest->commit(commitOf({_rest->updateWrite(path, {{QStringLiteral("a"), value}}, nullptr)}), deep.idToken);
    QCOMPARE(reply.status, status);
    if (status != 200) {
      QCOMPARE(reply.errorStatus(), QStringLiteral("INVALID_ARGUMENT"));
      return;
    }
    // An accepted deep value must come back unchanged.
    QCOMPARE(fieldsOf(_rest->getDocument(path, deep.idToken)).value(QStringLiteral("a")), value);
  }

  void deepFieldPaths_data() {
    QTest::addColumn<bool>("transform");
    QTest::addColumn<int>("segments");
    QTest::addColumn<int>("status");
    for (const bool transform : {false, true}) {
      const char* where = transform ? "transform" : "mask";
      // 20 segments are accepted and 21 refused. 100000 segments must be refused too, without the
      // server stalling or crashing.
      QTest::addRow("%s, 20 segments", where) << transform << 20 << 200;
      QTest::addRow("%s, 21 segments", where) << transform << 21 << 400;
      QTest::addRow("%s, 100000 segments", where) << transform << 100000 << 400;
    }
  }

  void deepFieldPaths() {
    QFETCH(bool, transform);
    QFETCH(int, segments);
    QFETCH(int, status);
    const Account deep = google(QStringLiteral("deep"), QStringLiteral("deep@example.com"));
    const QString path = QStringLiteral("users/") + deep.uid;
    // For example, three segments give "a.a.a".
    const QString fieldPath = QStringList(segments, QStringLiteral("a")).join(QLatin1Char('.'));
    const QStringList mask{fieldPath};
    const QJsonObject write =
        transform ? _rest->updateWrite(path, {}, nullptr, {fieldPath}) : _rest->updateWrite(path, {}, &mask);
    const RestReply reply = _rest->commit(commitOf({write}), deep.idToken);
    QCOMPARE(reply.status, status);
    // The server must still run after the 100000-segment path.
    QVERIFY(_cloud.isRunning());
    if (status != 200) {
      QCOMPARE(reply.errorStatus(), QStringLiteral("INVALID_ARGUMENT"));
      return;
    }
    // Walks down `segments - 1` maps named `a` to the deepest `a`, which must hold the commit
    // time.
    if (transform) {
      QJsonObject level = fieldsOf(_rest->getDocument(path, deep.idToken));
      for (int i = 1; i < segments; ++i) {
        level = level.value(QStringLiteral("a"))
                    .toObject()
                    .value(QStringLiteral("mapValue"))
                    .toObject()
                    .value(QStringLiteral("fields"))
                    .toObject();
      }
      QCOMPARE(timestampOf(level, QStringLiteral("a")), reply.json.value(QStringLiteral("commitTime")).toString());
    }
  }

  void badTokens_data() {
    QTest::addColumn<QString>("kind");
    QTest::addRow("missing") << "missing";
    QTest::addRow("garbage") << "garbage";
    QTest::addRow("expired") << "expired";
    QTest::addRow("other key") << "other key";
    QTest::addRow("unsigned") << "unsigned";
    QTest::addRow("claims changed") << "claims changed";
    QTest::addRow("other project") << "other project";
  }

  // Each kind starts from Alice's real claims. Read, list and write of Bob's document must all
  // give 401 `UNAUTHENTICATED`, and Bob's document must not change.
  void badTokens() {
    QFETCH(QString, kind);
    // The key localcloud signs its ID tokens with. The "expired" and "other project" tokens are
    // signed with it, so only their expiry or audience is wrong.
    QFile keyFile(_cloud.dataDir() + QStringLiteral("/token-signing.key"));
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    const QByteArray key = keyFile.readAll();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QJsonObject claims = jwtClaims(_alice.idToken);
    QString token;
    // The "missing" kind leaves `token` empty, so the requests carry no token.
    if (kind == QLatin1String("garbage")) {
      token = QStringLiteral("not-a-token");
    } else if (kind == QLatin1String("expired")) {
      // Issued two hours ago and expired one hour ago.
      claims.insert(QStringLiteral("iat"), now - 7200);
      claims.insert(QStringLiteral("exp"), now - 3600);
      token = signedJwt(claims, key);
    } else if (kind == QLatin1String("other key")) {
      // A different 32-byte key, so the signature cannot match.
      token = signedJwt(claims, QByteArray(32, 'k'));
    } else if (kind == QLatin1String("unsigned")) {
      // Header `alg` "none" with an empty signature segment.
      token = signedJwt(claims, {}, "none");
    } else if (kind == QLatin1String("claims changed")) {
      // Alice's signature over Bob's identity.
      const QStringList parts = _alice.idToken.split(QLatin1Char('.'));
      claims.insert(QStringLiteral("sub"), _bob.uid);
      claims.insert(QStringLiteral("user_id"), _bob.uid);
      token = parts[0] + QLatin1Char('.') +
              QString::fromLatin1(b64url(QJsonDocument(claims).toJson(QJsonDocument::Compact))) + QLatin1Char('.') +
              parts[2];
    } else if (kind == QLatin1String("other project")) {
      // Correctly signed, but for another audience.
      claims.insert(QStringLiteral("aud"), QStringLiteral("elsewhere"));
      token = signedJwt(claims, key);
    }
    const QString bobPath = QStringLiteral("users/") + _bob.uid;
    const RestReply before = _rest->getDocument(bobPath, _bob.idToken);

    const RestReply read = _rest->getDocument(bobPath, token);
    QCOMPARE(read.status, 401);
    QCOMPARE(read.errorStatus(), QStringLiteral("UNAUTHENTICATED"));
    const RestReply list = _rest->listDocuments(QStringLiteral("users"), token);
    QCOMPARE(list.status, 401);
    const RestReply write =
        _rest->commit(commitOf({_rest->updateWrite(
                          bobPath, stringFields({{QStringLiteral("name"), QStringLiteral("Mallory")}}), nullptr)}),
                      token);
    QCOMPARE(write.status, 401);
    QCOMPARE(write.errorStatus(), QStringLiteral("UNAUTHENTICATED"));
    QCOMPARE(_rest->getDocument(bobPath, _bob.idToken).json, before.json);

    // The expired token is well signed, so the identity service must name the expiry itself as the
    // reason.
    if (kind == QLatin1String("expired")) {
      const RestReply lookup = _rest->identity(QStringLiteral("accounts:lookup"), {{QStringLiteral("idToken"), token}});
      QCOMPARE(lookup.errorMessage(), QStringLiteral("TOKEN_EXPIRED"));
    }
  }

  // A 50 MB body is refused from its declared length; the server neither stores nor keeps it.
  void hugeBody() {
    const QString path = QStringLiteral("users/") + _alice.uid;
    const RestReply before = _rest->getDocument(path, _alice.idToken);
    QByteArray body = "{\"writes\":[{\"update\":{\"name\":\"" + _rest->documentName(path).toUtf8() +
                      "\",\"fields\":{\"bad\":{\"stringValue\":\"";
    // The body is 50,000,000 bytes.
    body += QByteArray(50 * 1000 * 1000, 'x');
    body += "\"}}}}]}";
    const RestReply reply = _rest->send("POST", _rest->commitPath(), body, "application/json", _alice.idToken);
    // Frees the test's own copy; it plays no part in the server's measured peak.
    body.clear();
    // 413 means the body is too large.
    QCOMPARE(reply.status, 413);
    QCOMPARE(reply.errorStatus(), QStringLiteral("INVALID_ARGUMENT"));
    QVERIFY(_cloud.isRunning());
    QCOMPARE(_rest->getDocument(path, _alice.idToken).json, before.json);

    const qint64 peakKb = _cloud.peakResidentKb();
    QVERIFY(peakKb > 0);
    // 45 × 1024 = 46,080 kB, less than the body's roughly 48,828 kB. A server that held the whole
    // body would exceed it.
    QVERIFY2(peakKb < 45 * 1024, qPrintable(QStringLiteral("peak resident size %1 kB").arg(peakKb)));
  }

 private:
  // Signs in through Google with verified claims given as compact JSON. On failure, both fields of
  // the returned account are empty, which `initTestCase` checks for its accounts.
  Account google(const QString& sub, const QString& email) {
    const QJsonObject claims{
        {QStringLiteral("sub"), sub}, {QStringLiteral("email"), email}, {QStringLiteral("email_verified"), true}};
    const RestReply reply =
        _rest->identity(QStringLiteral("accounts:signInWithIdp"),
                        googleSignInBody(QString::fromUtf8(QJsonDocument(claims).toJson(QJsonDocument::Compact))));
    return {reply.json.value(QStringLiteral("localId")).toString(),
            reply.json.value(QStringLiteral("idToken")).toString()};
  }

  LocalcloudFixture _cloud;
  // Made in `initTestCase` once `_cloud` has started, so every test and data function after it can
  // use it.
  std::unique_ptr<RestClient> _rest;
  Account _alice;
  Account _bob;
  // Signed in with the administrator address in upper case, and treated as the administrator by
  // every later test.
  Account _admin;
};

QTEST_GUILESS_MAIN(TestLocalcloudDocuments)
#include "tst_localcloud_documents.moc"
