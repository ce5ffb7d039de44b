/*
 * Serves the document database's REST calls: a GET reads one document or one page of a collection,
 * and a POST commits a list of writes. Every request is authenticated from its bearer ID token and
 * the live account behind it, then checked against the access rules for its path. A commit's body
 * is parsed and checked on a worker thread into ParsedWrite values, and the account is checked
 * again after that await. apply then loads each named document once, runs every write in order
 * inside one storage transaction and stores only the final states, stamped with a commit time that
 * strictly increases.
 */
#include "localcloud/document_service.h"

#include <QHash>
#include <QJsonParseError>
#include <QSet>
#include <QUrlQuery>
#include <algorithm>
#include <chrono>
#include <variant>

#include "localcloud/rest_error.h"
#include "localcloud/values.h"
#include "localcloud/worker.h"

namespace localcloud {

namespace {

// A listing returns at most this many documents per page; a pageSize of 0, or one above this,
// falls back to it.
constexpr int kDefaultPageSize = 300;
// The hosted database's limit on field transforms of one document in one commit.
constexpr int kMaxTransformsPerDocument = 500;

// Refuses empty, ".", "..", any id holding '/', and ids of at least four characters wrapped in
// double underscores: "____" and "__a__" are refused, while "__" alone is not, because it is
// shorter than four.
bool reservedId(const QString& id) {
  return id.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..") || id.contains(QLatin1Char('/')) ||
         (id.size() >= 4 && id.startsWith(QLatin1String("__")) && id.endsWith(QLatin1String("__")));
}

// Fails the request with INVALID_ARGUMENT on the first bad segment. Length is counted in UTF-8
// bytes, not characters, so a 600-character id of three-byte characters (1800 bytes) is refused.
void checkPath(const QStringList& path) {
  for (const QString& segment : path) {
    if (reservedId(segment) || segment.toUtf8().size() > 1500)
      invalidArgument(QStringLiteral("A collection or document id is empty, reserved or too long."));
  }
}

}  // namespace

// _rules is built from the configured admin email. The service holds the options, storage and
// signer only by reference.
DocumentService::DocumentService(const Options& options, Storage& storage, TokenSigner& signer)
    : _options(options), _storage(storage), _signer(signer), _rules(options.adminEmail) {}

// Anything but "Bearer " followed by at least one more byte is refused with 401 before the signer
// is asked. The token is then verified for this project at the current second, and an expired
// token gets its own message. The account named by the sub claim must still be live, so a good
// signature alone is not enough.
Caller DocumentService::callerOf(const HttpRequest& request) {
  const QByteArray header = request.headers.value("authorization");
  if (!header.startsWith("Bearer ") || header.size() <= 7)
    documentFail(401, QStringLiteral("UNAUTHENTICATED"),
                 QStringLiteral("The request does not have valid authentication credentials."));
  const TokenSigner::Verified verified =
      _signer.verify(QString::fromLatin1(header.mid(7).trimmed()), _options.projectId, nowMs() / 1000);
  if (verified.check == TokenSigner::Check::Expired)
    documentFail(401, QStringLiteral("UNAUTHENTICATED"), QStringLiteral("The ID token has expired."));
  if (verified.check != TokenSigner::Check::Valid)
    documentFail(401, QStringLiteral("UNAUTHENTICATED"),
                 QStringLiteral("The request does not have valid authentication credentials."));
  // iat is read as a double and cut to whole seconds. It is kept in the Caller so that commit can
  // repeat the revocation check after its await.
  const qint64 issuedAt = qint64(verified.claims.value(QStringLiteral("iat")).toDouble());
  const Account account = liveAccount(verified.claims.value(QStringLiteral("sub")).toString(), issuedAt);
  return {account.uid, account.email, account.emailVerified, issuedAt};
}

Account DocumentService::liveAccount(const QString& uid, qint64 issuedAt) {
  const std::optional<Account> account = _storage.accountById(uid);
  if (!account || account->disabled)
    documentFail(401, QStringLiteral("UNAUTHENTICATED"), QStringLiteral("The account no longer exists."));
  // Both values are in seconds: with tokensValidSince 101, a token issued at 100 is refused, while
  // one issued at 101 passes.
  if (issuedAt < account->tokensValidSince)
    documentFail(401, QStringLiteral("UNAUTHENTICATED"), QStringLiteral("The ID token has been revoked."));
  return *account;
}

// Joins the path with '/'; for project p, {"users","u1"} gives
// projects/p/databases/(default)/documents/users/u1.
QString DocumentService::documentName(const QStringList& path) const {
  return QStringLiteral("projects/%1/databases/(default)/documents/%2")
      .arg(_options.projectId, path.join(QLatin1Char('/')));
}

// The name is built from collection and id only, so collection must hold the whole collection
// path, as handle passes it. The fields member is left out for a document without fields.
QJsonObject DocumentService::documentJson(const StoredDocument& doc) const {
  QJsonObject object{{QStringLiteral("name"), documentName({doc.collection, doc.id})},
                     {QStringLiteral("createTime"), doc.createTime},
                     {QStringLiteral("updateTime"), doc.updateTime}};
  if (!doc.fields.isEmpty()) object.insert(QStringLiteral("fields"), doc.fields);
  return object;
}

// Routes on the percent-decoded segments, where s[2] is the project and s[4] the database. A
// commit has exactly six segments ending in "documents:commit"; a read has "documents" followed by
// at least one more segment. Checks run in this order: route, method, authentication, project,
// database. So a wrong method gets 405 before the token is examined.
QCoro::Task<HttpResponse> DocumentService::handle(HttpRequest request) {
  const QStringList& s = request.segments;
  const bool isCommit = s.size() == 6 && s[5] == QLatin1String("documents:commit");
  const bool isRead = s.size() >= 7 && s[5] == QLatin1String("documents");
  if (!isCommit && !isRead)
    documentFail(404, QStringLiteral("NOT_FOUND"), QStringLiteral("This address is not served."));
  if ((isCommit && request.method != "POST") || (isRead && request.method != "GET"))
    documentFail(405, QStringLiteral("UNIMPLEMENTED"), QStringLiteral("This method is not served here."));
  // Authentication precedes the project and database checks, so a request without a valid token
  // gets 401 even for another project's path.
  const Caller caller = callerOf(request);
  if (s[2] != _options.projectId)
    documentFail(403, QStringLiteral("PERMISSION_DENIED"), QStringLiteral("Permission denied on the project."));
  if (s[4] != QLatin1String("(default)"))
    documentFail(404, QStringLiteral("NOT_FOUND"), QStringLiteral("The database does not exist."));

  if (isCommit) co_return jsonResponse(co_await commit(caller, std::move(request.body)));

  // Everything after "documents" is the path: .../documents/users/u1 gives {"users","u1"}, which
  // checkPath then checks segment by segment.
  const QStringList path = s.mid(6);
  checkPath(path);
  // An even count names a document and an odd count a collection: {"users"} lists, {"users","u1"}
  // reads, {"users","u1","notes"} lists a subcollection.
  const bool isDocument = path.size() % 2 == 0;
  // A document read accepts only key. A listing also takes pageSize and pageToken. Any other
  // parameter is refused rather than ignored.
  for (const auto& item : request.query.queryItems()) {
    const bool served =
        item.first == QLatin1String("key") ||
        (!isDocument && (item.first == QLatin1String("pageSize") || item.first == QLatin1String("pageToken")));
    if (!served) invalidArgument(QStringLiteral("The query parameter %1 is not served.").arg(item.first));
  }
  // The rules decide on the full path, with Read for a document and List for a collection.
  if (!_rules.allows(caller, isDocument ? Access::Read : Access::List, path))
    documentFail(403, QStringLiteral("PERMISSION_DENIED"), QStringLiteral("Missing or insufficient permissions."));

  // For a document the last segment is dropped, so users/u1/notes/n1 reads id n1 from collection
  // "users/u1/notes".
  const QString collection = path.mid(0, path.size() - (isDocument ? 1 : 0)).join(QLatin1Char('/'));
  if (isDocument) {
    const std::optional<StoredDocument> doc = _storage.document(collection, path.last());
    if (!doc)
      documentFail(404, QStringLiteral("NOT_FOUND"),
                   QStringLiteral("Document \"%1\" not found.").arg(documentName(path)));
    co_return jsonResponse(documentJson(*doc));
  }

  int pageSize = kDefaultPageSize;
  // pageSize must parse as a whole number of at least 0. Then 0 and values above 300 become 300:
  // pageSize=1000 returns pages of 300.
  if (request.query.hasQueryItem(QStringLiteral("pageSize"))) {
    bool ok = false;
    pageSize = request.query.queryItemValue(QStringLiteral("pageSize")).toInt(&ok);
    if (!ok || pageSize < 0) invalidArgument(QStringLiteral("pageSize must be a whole number of at least 0."));
    if (pageSize == 0 || pageSize > kDefaultPageSize) pageSize = kDefaultPageSize;
  }
  // A page token is base64url of '~' followed by the UTF-8 id of the last document returned. after
  // carries that id to storage as the point a page continues from. No token means the first page.
  QString after;
  const QString token = request.query.queryItemValue(QStringLiteral("pageToken"), QUrl::FullyDecoded);
  if (!token.isEmpty()) {
    const auto decoded = QByteArray::fromBase64Encoding(
        token.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    // A token that does not decode strictly or lacks the leading '~' is refused with
    // INVALID_ARGUMENT.
    if (!decoded || !(*decoded).startsWith('~')) invalidArgument(QStringLiteral("The page token is not valid."));
    after = QString::fromUtf8((*decoded).mid(1));
  }
  // Asks for one document more than the page: its presence alone shows that another page exists.
  // With pageSize 2 and documents a, b, c, the answer lists a and b, and nextPageToken encodes
  // "~b".
  const auto page = _storage.documents(collection, after, pageSize + 1);
  // No value from storage means the read failed, which is answered with 503.
  if (!page) documentFail(503, QStringLiteral("UNAVAILABLE"), QStringLiteral("The documents could not be read."));
  QJsonArray list;
  for (qsizetype i = 0; i < page->size() && i < pageSize; ++i) list.append(documentJson(page->at(i)));
  QJsonObject answer;
  // An empty page answers {} with no documents member; nextPageToken appears only when the extra
  // document was found.
  if (!list.isEmpty()) answer.insert(QStringLiteral("documents"), list);
  if (page->size() > pageSize) {
    answer.insert(QStringLiteral("nextPageToken"),
                  QString::fromLatin1(base64Url('~' + page->at(pageSize - 1).id.toUtf8())));
  }
  co_return jsonResponse(answer);
}

// One write after checking. fields are the update's checked fields. mask is present only when the
// write carried updateMask, and may be empty. transforms lists, in order, the field paths to set
// to the commit time.
struct ParsedWrite {
  QStringList path;  // below "documents"
  QJsonObject fields;
  // An absent mask makes the update replace the whole document. A present but empty mask changes
  // no field except through transforms.
  std::optional<QList<QStringList>> mask;
  QList<QStringList> transforms;
};

namespace {

using ParsedCommit = std::variant<QList<ParsedWrite>, RestError>;

// Accepts only a JSON string that parseFieldPath splits and whose every segment passes
// fieldNameProblem. A non-string value, or any bad segment, gives nullopt.
std::optional<QStringList> checkedFieldPath(const QJsonValue& value) {
  const auto segments = parseFieldPath(value.toString());
  if (!value.isString() || !segments) return std::nullopt;
  for (const QString& segment : *segments) {
    if (fieldNameProblem(segment)) return std::nullopt;
  }
  return segments;
}

// What reading a commit needs besides its body.
struct CommitReader {
  // The authenticated caller, whose right to write is checked for each document the commit names.
  Caller caller;
  // Held by value, so the worker thread reads its own copy and not the service's.
  Rules rules;
  // Ends in "documents/" with its slash; every update name must start with it.
  QString documentsPrefix;
  QHash<QString, int> transformCount;  // a document's path -> its transforms in this commit
};

// The commit's list of writes, from its JSON body.
QJsonArray parseWrites(const QByteArray& body) {
  // The body must be a single JSON object whose only member, if any, is writes. A missing writes
  // reads as an empty list, so {} is a commit with no writes.
  QJsonParseError error{};
  QJsonDocument document = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject())
    invalidArgument(QStringLiteral("Invalid JSON payload received."));
  const QJsonObject object = document.object();
  document = QJsonDocument();
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.key() != QLatin1String("writes"))
      invalidArgument(QStringLiteral("The commit field %1 is not served.").arg(it.key()));
  }
  const QJsonValue writesValue = object.value(QStringLiteral("writes"));
  if (!writesValue.isUndefined() && !writesValue.isArray())
    invalidArgument(QStringLiteral("Invalid value at 'writes': expected a list."));
  return writesValue.toArray();
}

// The document a write names, which the caller must be allowed to write, and its fields.
void parseUpdate(const QJsonObject& write, const QString& where, const CommitReader& reader, ParsedWrite& out) {
  // update must be an object with no members but name, fields, createTime and updateTime.
  // createTime and updateTime are accepted here but never read.
  const QJsonValue updateValue = write.value(QStringLiteral("update"));
  if (!updateValue.isObject())
    invalidArgument(QStringLiteral("Invalid value at '%1.update': expected a document.").arg(where));
  const QJsonObject update = updateValue.toObject();
  for (auto it = update.begin(); it != update.end(); ++it) {
    static const QSet<QString> known{QStringLiteral("name"), QStringLiteral("fields"), QStringLiteral("createTime"),
                                     QStringLiteral("updateTime")};
    if (!known.contains(it.key()))
      invalidArgument(QStringLiteral("Unknown field %1 in '%2.update'.").arg(it.key(), where));
  }
  const QString name = update.value(QStringLiteral("name")).toString();
  // The rest of the name after the prefix is split on '/' without decoding and must name a
  // document. For example prefix + "users/u1" gives {"users","u1"}, while prefix + "users" is
  // refused.
  if (!name.startsWith(reader.documentsPrefix))
    invalidArgument(QStringLiteral("Invalid value at '%1.update.name': not a document of this database.").arg(where));
  out.path = name.mid(reader.documentsPrefix.size()).split(QLatin1Char('/'));
  checkPath(out.path);
  if (out.path.size() % 2 != 0)
    invalidArgument(QStringLiteral("Invalid value at '%1.update.name': not a document.").arg(where));
  // Write access is checked while parsing. One forbidden write fails the whole commit before any
  // document is read or stored.
  if (!reader.rules.allows(reader.caller, Access::Write, out.path))
    documentFail(403, QStringLiteral("PERMISSION_DENIED"), QStringLiteral("Missing or insufficient permissions."));

  // checkFields is given out.fields to fill. A returned message fails the commit with
  // INVALID_ARGUMENT, labelled with where, e.g. writes[0].update.fields.
  if (auto problem =
          checkFields(update.value(QStringLiteral("fields")), where + QStringLiteral(".update.fields"), &out.fields))
    invalidArgument(*problem);
}

// The field paths of a merge, when the write has a mask.
void parseMask(const QJsonObject& write, const QString& where, ParsedWrite& out) {
  // An absent updateMask leaves out.mask empty. A present one must be an object with at most one
  // member, fieldPaths, which must be a list when given.
  const QJsonValue maskValue = write.value(QStringLiteral("updateMask"));
  if (maskValue.isUndefined()) return;
  const QJsonObject maskObject = maskValue.toObject();
  const QJsonValue paths = maskObject.value(QStringLiteral("fieldPaths"));
  if (!maskValue.isObject() || maskObject.size() > 1 || (!paths.isUndefined() && !paths.isArray()))
    invalidArgument(QStringLiteral("Invalid value at '%1.updateMask'.").arg(where));
  // The mask becomes present even when fieldPaths is missing or empty, so {"updateMask":{}} keeps
  // every stored field.
  out.mask.emplace();
  for (const QJsonValue& p : paths.toArray()) {
    const auto segments = checkedFieldPath(p);
    if (!segments) invalidArgument(QStringLiteral("Invalid field path in '%1.updateMask'.").arg(where));
    out.mask->append(*segments);
  }
}

// The fields the server sets to its time; each names a field that nothing else in the write sets.
void parseTransforms(const QJsonObject& write, const QString& where, CommitReader& reader, ParsedWrite& out) {
  // The fields the mask or a transform already names, each of which may be set only once.
  QSet<QStringList> named = out.mask ? QSet<QStringList>(out.mask->cbegin(), out.mask->cend()) : QSet<QStringList>();
  const QJsonValue transformsValue = write.value(QStringLiteral("updateTransforms"));
  if (!transformsValue.isUndefined() && !transformsValue.isArray())
    invalidArgument(QStringLiteral("Invalid value at '%1.updateTransforms': expected a list.").arg(where));
  const QJsonArray transforms = transformsValue.toArray();
  // count refers into the table shared by the whole commit, so transforms of several writes to one
  // document add up. Two writes with 300 transforms each reach 600, and the second write is
  // refused.
  int& count = reader.transformCount[out.path.join(QLatin1Char('/'))];
  count += int(transforms.size());
  if (count > kMaxTransformsPerDocument)
    invalidArgument(
        QStringLiteral("A document cannot be written because it exceeds the maximum of %1 field "
                       "transforms in one commit: %2.")
            .arg(kMaxTransformsPerDocument)
            .arg(write.value(QStringLiteral("update")).toObject().value(QStringLiteral("name")).toString()));
  for (const QJsonValue& t : transforms) {
    const QJsonObject transform = t.toObject();
    const auto segments = checkedFieldPath(transform.value(QStringLiteral("fieldPath")));
    // Each transform must be exactly {fieldPath, setToServerValue: "REQUEST_TIME"}, with no third
    // member and no other server value.
    if (!t.isObject() || transform.size() != 2 || !segments ||
        transform.value(QStringLiteral("setToServerValue")).toString() != QLatin1String("REQUEST_TIME"))
      invalidArgument(
          QStringLiteral("Invalid value at '%1.updateTransforms': only REQUEST_TIME on a field path is served.")
              .arg(where));
    // A path already in the mask or in an earlier transform is refused. Without a mask, a path the
    // update's fields set is refused too. With mask [a], a transform on a is refused, while one on
    // b passes even when fields sets b.
    if (named.contains(*segments) || (!out.mask && valueAt(out.fields, *segments)))
      invalidArgument(QStringLiteral("A field is both written and transformed in '%1'.").arg(where));
    named.insert(*segments);
    out.transforms.append(*segments);
  }
}

// A write may carry only update, updateMask and updateTransforms, and update is required because
// parseUpdate refuses a missing one. The parts are read in this order because parseTransforms
// needs the path from parseUpdate and the mask from parseMask.
ParsedWrite parseWrite(const QJsonValue& value, const QString& where, CommitReader& reader) {
  const QJsonObject write = value.toObject();
  if (!value.isObject()) invalidArgument(QStringLiteral("Invalid value at '%1': expected an object.").arg(where));
  for (auto it = write.begin(); it != write.end(); ++it) {
    if (it.key() != QLatin1String("update") && it.key() != QLatin1String("updateMask") &&
        it.key() != QLatin1String("updateTransforms"))
      invalidArgument(QStringLiteral("The write field %1 is not served.").arg(it.key()));
  }
  ParsedWrite out;
  parseUpdate(write, where, reader, out);
  parseMask(write, where, out);
  parseTransforms(write, where, reader, out);
  return out;
}

// Reads and checks a commit's body: its JSON, every write's form and values, and the caller's
// right to write each document. Touches no storage, so it runs on a worker thread.
ParsedCommit parseCommit(const QByteArray& body, CommitReader reader) {
  // Any RestError thrown while parsing becomes the variant's error. It crosses back from the
  // worker as a value, and commit throws it again.
  try {
    const QJsonArray writes = parseWrites(body);
    QList<ParsedWrite> parsed;
    parsed.reserve(writes.size());
    // Each write is labelled writes[i] in its error messages, so a bad name in the third write
    // reports 'writes[2].update.name'.
    for (qsizetype i = 0; i < writes.size(); ++i)
      parsed.append(parseWrite(writes[i], QStringLiteral("writes[%1]").arg(i), reader));
    return parsed;
  } catch (const RestError& error) {
    return error;
  }
}

// A document as the writes of one commit leave it.
struct WorkingDocument {
  // The fields as they stand after the commit's writes so far, starting from the stored ones.
  QJsonObject fields;
  QString createTime;  // empty while the document does not exist
};

// Applies one write to the document it names; answers with the write's result.
QJsonObject applyWrite(const ParsedWrite& write, WorkingDocument& doc, const QString& commitTime) {
  // Without a mask, the update replaces every field. With a mask, each listed path takes the
  // update's value, or is removed when the update has none, and fields left out of the mask stay
  // as they are. Stored {a:1,b:2} with update {a:5} and mask [a,b] gives {a:5}.
  if (!write.mask) {
    doc.fields = write.fields;
  } else {
    for (const QStringList& p : *write.mask) {
      if (const auto value = valueAt(write.fields, p))
        setValueAt(doc.fields, p, *value);
      else
        removeValueAt(doc.fields, p);
    }
  }
  const QJsonObject serverTime{{QStringLiteral("timestampValue"), commitTime}};
  QJsonArray transformResults;
  // Transforms run after the update, so the commit time is what they leave. Each adds one
  // timestampValue to transformResults, in the order the write lists them.
  for (const QStringList& p : write.transforms) {
    setValueAt(doc.fields, p, serverTime);
    transformResults.append(serverTime);
  }
  // Only a document that did not exist takes the commit time as its createTime; an existing
  // document keeps its own.
  if (doc.createTime.isEmpty()) doc.createTime = commitTime;
  QJsonObject writeResult{{QStringLiteral("updateTime"), commitTime}};
  if (!transformResults.isEmpty()) writeResult.insert(QStringLiteral("transformResults"), transformResults);
  return writeResult;
}

}  // namespace

QCoro::Task<QJsonObject> DocumentService::commit(Caller caller, QByteArray body) {
  // The reader starts with an empty transformCount, so the transform limit counts within one
  // commit only.
  CommitReader reader{
      caller, _rules, QStringLiteral("projects/%1/databases/(default)/documents/").arg(_options.projectId), {}};
  // Made before the await, not inside it: a temporary that owns data in an awaited expression
  // is not always destroyed once by the compilers we build with.
  auto read = [body = std::move(body), reader = std::move(reader)] { return parseCommit(body, reader); };
  // The body is parsed on a worker thread while other requests run. Storage is not touched until
  // this await returns.
  ParsedCommit parsed = co_await onWorker(std::move(read));
  if (const RestError* error = std::get_if<RestError>(&parsed)) throw *error;
  // Other requests ran while the commit was read: the caller's account may be gone or its
  // tokens revoked (a Google sign-in that took the address over) since its token was checked.
  liveAccount(caller.uid, caller.issuedAt);
  co_return apply(std::get<QList<ParsedWrite>>(parsed));
}

// Takes the system clock in microseconds, but never less than one more than the previous commit.
// Two commits within one microsecond get t and t+1, and a clock set back still yields larger
// values. 1500000 µs is formatted as second 1 with 500000000 ns.
QString DocumentService::nextCommitTime() {
  // Commit times only grow, so two commits never share an update time.
  const qint64 micros = std::max<qint64>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count(),
      _lastCommitMicros + 1);
  _lastCommitMicros = micros;
  return formatTimestamp(micros / 1000000, int(micros % 1000000) * 1000);
}

QJsonObject DocumentService::apply(const QList<ParsedWrite>& writes) {
  // Nothing here is awaited: the commit reads and writes inside one immediate transaction, and
  // no other request runs in between.
  const QString commitTime = nextCommitTime();
  // The transaction is opened before any document is read, so the reads and the final put see one
  // state of storage.
  Storage::Transaction transaction(_storage);
  if (!transaction.isOpen())
    documentFail(503, QStringLiteral("UNAVAILABLE"), QStringLiteral("The database is busy; try again."));
  // Each document is read once and changed in place by every write of the commit to it, and
  // only its final state is stored.
  QHash<QString, WorkingDocument> working;
  QStringList order;  // the documents in the order they were first written
  QJsonArray results;
  // Writes to the same document share one WorkingDocument. The first loads it from storage, or
  // starts empty when it does not exist, and later writes see its changed state.
  for (const ParsedWrite& write : writes) {
    const QString key = write.path.join(QLatin1Char('/'));
    auto at = working.find(key);
    if (at == working.end()) {
      WorkingDocument loaded;
      const QString collection = write.path.mid(0, write.path.size() - 1).join(QLatin1Char('/'));
      if (const std::optional<StoredDocument> stored = _storage.document(collection, write.path.last())) {
        loaded.fields = stored->fields;
        loaded.createTime = stored->createTime;
      }
      at = working.insert(key, std::move(loaded));
      order.append(key);
    }
    // results holds one entry per write, in the order of the writes, whatever document each names.
    results.append(applyWrite(write, *at, commitTime));
  }

  QList<DocumentWrite> finalStates;
  // Documents are checked and stored in first-write order. Size is measured on final fields only,
  // so a write that makes a document too large passes when a later write of the same commit
  // shrinks it again.
  for (const QString& key : std::as_const(order)) {
    const QStringList path = key.split(QLatin1Char('/'));
    WorkingDocument& doc = working[key];
    const qint64 size = documentSize(path, doc.fields);
    // An oversized document fails the commit before putDocuments is called, so nothing of the
    // commit is stored.
    if (size > kMaxDocumentBytes)
      invalidArgument(QStringLiteral("Document '%1' cannot be written because its size (%2 bytes) exceeds the "
                                     "maximum allowed size of %3 bytes.")
                          .arg(documentName(path))
                          .arg(size)
                          .arg(kMaxDocumentBytes));
    // std::move empties the working fields, which are not read after this point.
    finalStates.append({path.mid(0, path.size() - 1).join(QLatin1Char('/')), path.last(), std::move(doc.fields),
                        doc.createTime, commitTime});
  }
  // A commit with no writes stores nothing. It still commits the transaction and answers with a
  // commit time and no writeResults.
  if (!finalStates.isEmpty() && !_storage.putDocuments(finalStates))
    documentFail(503, QStringLiteral("UNAVAILABLE"), QStringLiteral("The write could not be stored."));
  if (!transaction.commit())
    documentFail(503, QStringLiteral("UNAVAILABLE"), QStringLiteral("The write could not be stored."));
  QJsonObject answer{{QStringLiteral("commitTime"), commitTime}};
  if (!results.isEmpty()) answer.insert(QStringLiteral("writeResults"), results);
  return answer;
}

}  // namespace localcloud
