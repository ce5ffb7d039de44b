#include <QHash>
#include <QJsonParseError>
#include <QSet>
#include <QUrlQuery>
#include <algorithm>
#include <chrono>

#include "localcloud/rest_error.h"
#include "localcloud/service.h"
#include "localcloud/values.h"

namespace localcloud {

namespace {

constexpr int kDefaultPageSize = 300;

bool reservedId(const QString& id) {
  return id.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..") || id.contains(QLatin1Char('/')) ||
         (id.size() >= 4 && id.startsWith(QLatin1String("__")) && id.endsWith(QLatin1String("__")));
}

void checkPath(const QStringList& path) {
  for (const QString& segment : path) {
    if (reservedId(segment) || segment.toUtf8().size() > 1500)
      invalidArgument(QStringLiteral("A collection or document id is empty, reserved or too long."));
  }
}

}  // namespace

Caller Service::callerOf(const HttpRequest& request) {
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
  const std::optional<Account> account = _storage.accountById(verified.claims.value(QStringLiteral("sub")).toString());
  if (!account || account->disabled)
    documentFail(401, QStringLiteral("UNAUTHENTICATED"), QStringLiteral("The account no longer exists."));
  return {account->uid, account->email, account->emailVerified};
}

QString Service::documentName(const QStringList& path) const {
  return QStringLiteral("projects/%1/databases/(default)/documents/%2")
      .arg(_options.projectId, path.join(QLatin1Char('/')));
}

QJsonObject Service::documentJson(const StoredDocument& doc) const {
  QJsonObject object{{QStringLiteral("name"), documentName({doc.collection, doc.id})},
                     {QStringLiteral("createTime"), doc.createTime},
                     {QStringLiteral("updateTime"), doc.updateTime}};
  if (!doc.fields.isEmpty()) object.insert(QStringLiteral("fields"), doc.fields);
  return object;
}

HttpResponse Service::documents(const HttpRequest& request) {
  const QStringList& s = request.segments;
  const bool isCommit = s.size() == 6 && s[5] == QLatin1String("documents:commit");
  const bool isRead = s.size() >= 7 && s[5] == QLatin1String("documents");
  if (!isCommit && !isRead)
    documentFail(404, QStringLiteral("NOT_FOUND"), QStringLiteral("This address is not served."));
  if ((isCommit && request.method != "POST") || (isRead && request.method != "GET"))
    documentFail(405, QStringLiteral("UNIMPLEMENTED"), QStringLiteral("This method is not served here."));
  const Caller caller = callerOf(request);
  if (s[2] != _options.projectId)
    documentFail(403, QStringLiteral("PERMISSION_DENIED"), QStringLiteral("Permission denied on the project."));
  if (s[4] != QLatin1String("(default)"))
    documentFail(404, QStringLiteral("NOT_FOUND"), QStringLiteral("The database does not exist."));

  if (isCommit) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
      invalidArgument(QStringLiteral("Invalid JSON payload received."));
    return jsonResponse(commit(caller, doc.object()));
  }

  const QStringList path = s.mid(6);
  checkPath(path);
  const bool isDocument = path.size() % 2 == 0;
  for (const auto& item : request.query.queryItems()) {
    const bool served =
        item.first == QLatin1String("key") ||
        (!isDocument && (item.first == QLatin1String("pageSize") || item.first == QLatin1String("pageToken")));
    if (!served) invalidArgument(QStringLiteral("The query parameter %1 is not served.").arg(item.first));
  }
  if (!_rules.allows(caller, isDocument ? Access::Read : Access::List, path))
    documentFail(403, QStringLiteral("PERMISSION_DENIED"), QStringLiteral("Missing or insufficient permissions."));

  const QString collection = path.mid(0, path.size() - (isDocument ? 1 : 0)).join(QLatin1Char('/'));
  if (isDocument) {
    const std::optional<StoredDocument> doc = _storage.document(collection, path.last());
    if (!doc)
      documentFail(404, QStringLiteral("NOT_FOUND"),
                   QStringLiteral("Document \"%1\" not found.").arg(documentName(path)));
    return jsonResponse(documentJson(*doc));
  }

  int pageSize = kDefaultPageSize;
  if (request.query.hasQueryItem(QStringLiteral("pageSize"))) {
    bool ok = false;
    pageSize = request.query.queryItemValue(QStringLiteral("pageSize")).toInt(&ok);
    if (!ok || pageSize < 0) invalidArgument(QStringLiteral("pageSize must be a whole number of at least 0."));
    if (pageSize == 0 || pageSize > kDefaultPageSize) pageSize = kDefaultPageSize;
  }
  QString after;
  const QString token = request.query.queryItemValue(QStringLiteral("pageToken"), QUrl::FullyDecoded);
  if (!token.isEmpty()) {
    const auto decoded = QByteArray::fromBase64Encoding(
        token.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || !(*decoded).startsWith('~')) invalidArgument(QStringLiteral("The page token is not valid."));
    after = QString::fromUtf8((*decoded).mid(1));
  }
  const auto page = _storage.documents(collection, after, pageSize + 1);
  if (!page) documentFail(503, QStringLiteral("UNAVAILABLE"), QStringLiteral("The documents could not be read."));
  QJsonArray list;
  for (qsizetype i = 0; i < page->size() && i < pageSize; ++i) list.append(documentJson(page->at(i)));
  QJsonObject answer;
  if (!list.isEmpty()) answer.insert(QStringLiteral("documents"), list);
  if (page->size() > pageSize) {
    answer.insert(QStringLiteral("nextPageToken"),
                  QString::fromLatin1(base64Url('~' + page->at(pageSize - 1).id.toUtf8())));
  }
  return jsonResponse(answer);
}

QJsonObject Service::commit(const Caller& caller, const QJsonObject& body) {
  for (auto it = body.begin(); it != body.end(); ++it) {
    if (it.key() != QLatin1String("writes"))
      invalidArgument(QStringLiteral("The commit field %1 is not served.").arg(it.key()));
  }
  const QJsonValue writesValue = body.value(QStringLiteral("writes"));
  if (!writesValue.isUndefined() && !writesValue.isArray())
    invalidArgument(QStringLiteral("Invalid value at 'writes': expected a list."));
  const QJsonArray writes = writesValue.toArray();

  // Commit times only grow, so two commits never share an update time.
  const qint64 micros = std::max<qint64>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count(),
      _lastCommitMicros + 1);
  _lastCommitMicros = micros;
  const QString commitTime = formatTimestamp(micros / 1000000, int(micros % 1000000) * 1000);
  const QString documentsPrefix = QStringLiteral("projects/%1/databases/(default)/documents/").arg(_options.projectId);

  QList<DocumentWrite> resolved;
  QHash<QString, qsizetype> latestWrite;  // a document's path -> its last write in `resolved`
  QJsonArray results;
  for (qsizetype i = 0; i < writes.size(); ++i) {
    const QString where = QStringLiteral("writes[%1]").arg(i);
    const QJsonObject write = writes[i].toObject();
    if (!writes[i].isObject()) invalidArgument(QStringLiteral("Invalid value at '%1': expected an object.").arg(where));
    for (auto it = write.begin(); it != write.end(); ++it) {
      if (it.key() != QLatin1String("update") && it.key() != QLatin1String("updateMask") &&
          it.key() != QLatin1String("updateTransforms"))
        invalidArgument(QStringLiteral("The write field %1 is not served.").arg(it.key()));
    }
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
    if (!name.startsWith(documentsPrefix))
      invalidArgument(QStringLiteral("Invalid value at '%1.update.name': not a document of this database.").arg(where));
    const QStringList path = name.mid(documentsPrefix.size()).split(QLatin1Char('/'));
    checkPath(path);
    if (path.size() % 2 != 0)
      invalidArgument(QStringLiteral("Invalid value at '%1.update.name': not a document.").arg(where));
    if (!_rules.allows(caller, Access::Write, path))
      documentFail(403, QStringLiteral("PERMISSION_DENIED"), QStringLiteral("Missing or insufficient permissions."));

    QJsonObject fields;
    if (auto error =
            checkFields(update.value(QStringLiteral("fields")), where + QStringLiteral(".update.fields"), &fields))
      invalidArgument(*error);

    std::optional<QList<QStringList>> mask;
    const QJsonValue maskValue = write.value(QStringLiteral("updateMask"));
    if (!maskValue.isUndefined()) {
      const QJsonObject maskObject = maskValue.toObject();
      const QJsonValue paths = maskObject.value(QStringLiteral("fieldPaths"));
      if (!maskValue.isObject() || maskObject.size() > 1 || (!paths.isUndefined() && !paths.isArray()))
        invalidArgument(QStringLiteral("Invalid value at '%1.updateMask'.").arg(where));
      mask.emplace();
      for (const QJsonValue& p : paths.toArray()) {
        const auto segments = parseFieldPath(p.toString());
        if (!p.isString() || !segments)
          invalidArgument(QStringLiteral("Invalid field path in '%1.updateMask'.").arg(where));
        mask->append(*segments);
      }
    }

    QList<QStringList> transforms;
    // The fields the mask or a transform already names, each of which may be set only once.
    QSet<QStringList> named = mask ? QSet<QStringList>(mask->cbegin(), mask->cend()) : QSet<QStringList>();
    const QJsonValue transformsValue = write.value(QStringLiteral("updateTransforms"));
    if (!transformsValue.isUndefined() && !transformsValue.isArray())
      invalidArgument(QStringLiteral("Invalid value at '%1.updateTransforms': expected a list.").arg(where));
    for (const QJsonValue& t : transformsValue.toArray()) {
      const QJsonObject transform = t.toObject();
      const auto segments = parseFieldPath(transform.value(QStringLiteral("fieldPath")).toString());
      if (!t.isObject() || transform.size() != 2 || !segments ||
          transform.value(QStringLiteral("setToServerValue")).toString() != QLatin1String("REQUEST_TIME"))
        invalidArgument(
            QStringLiteral("Invalid value at '%1.updateTransforms': only REQUEST_TIME on a field path is served.")
                .arg(where));
      if (named.contains(*segments) || (!mask && valueAt(fields, *segments)))
        invalidArgument(QStringLiteral("A field is both written and transformed in '%1'.").arg(where));
      named.insert(*segments);
      transforms.append(*segments);
    }

    const QString collection = path.mid(0, path.size() - 1).join(QLatin1Char('/'));
    const QString id = path.last();
    const QString documentPath = path.join(QLatin1Char('/'));
    std::optional<StoredDocument> existing;
    if (const auto at = latestWrite.constFind(documentPath); at != latestWrite.constEnd()) {
      const DocumentWrite& earlier = resolved.at(*at);
      existing = StoredDocument{collection, id, earlier.fields, earlier.createTime, earlier.updateTime};
    } else {
      existing = _storage.document(collection, id);
    }

    QJsonObject result = fields;
    if (mask) {
      result = existing ? existing->fields : QJsonObject{};
      for (const QStringList& p : *mask) {
        if (const auto value = valueAt(fields, p))
          setValueAt(result, p, *value);
        else
          removeValueAt(result, p);
      }
    }
    QJsonArray transformResults;
    for (const QStringList& p : transforms) {
      setValueAt(result, p, QJsonObject{{QStringLiteral("timestampValue"), commitTime}});
      transformResults.append(QJsonObject{{QStringLiteral("timestampValue"), commitTime}});
    }
    latestWrite.insert(documentPath, resolved.size());
    resolved.append({collection, id, result, existing ? existing->createTime : commitTime, commitTime});
    QJsonObject writeResult{{QStringLiteral("updateTime"), commitTime}};
    if (!transformResults.isEmpty()) writeResult.insert(QStringLiteral("transformResults"), transformResults);
    results.append(writeResult);
  }
  if (!resolved.isEmpty() && !_storage.commit(resolved))
    documentFail(503, QStringLiteral("UNAVAILABLE"), QStringLiteral("The write could not be stored."));
  QJsonObject answer{{QStringLiteral("commitTime"), commitTime}};
  if (!results.isEmpty()) answer.insert(QStringLiteral("writeResults"), results);
  return answer;
}

}  // namespace localcloud
