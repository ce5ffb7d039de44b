// The cloud document database extension: one document read or written, one collection read
// whole, on the database's REST interface.

#include <QCborMap>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QUrlQuery>
#include <memory>
#include <stdexcept>

#include "extensions/cloud_core/cloud_hub.h"
#include "extensions/cloud_core/late_answer.h"
#include "extensions/cloud_core/rest_call.h"
#include "extensions/cloud_database/collection_paging.h"
#include "extensions/cloud_database/document_values.h"
#include "tavrel/channel/cloud_database_protocol.h"
#include "tavrel/channel/extension_channel.h"
#include "tavrel_extensions.h"

namespace tavrel::cloud {

namespace {

namespace protocol = cloud_database_protocol;

// The page size for collection reads, held in a function-local static that starts at 300;
// setCollectionPageSize is the only writer.
int& pageSizeSlot() {
  static int size = 300;
  return size;
}

PlatformException invalid(const QString& message) {
  return PlatformException(QStringLiteral("invalid-argument"), message);
}

// The segments of a document path (an even count) or a collection path (odd), each checked so
// that no path can reach beyond the project's documents.
QStringList segments(const QString& path, bool document) {
  // split keeps empty parts, so a leading, trailing or doubled slash is rejected; "users//a" gives
  // ["users", "", "a"].
  const QStringList parts = path.split(QLatin1Char('/'));
  for (const QString& part : parts) {
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) {
      throw invalid(QStringLiteral("The path \"%1\" is not a valid path.").arg(path));
    }
  }
  // An even count names a document and an odd count a collection: "users/alice" has two segments,
  // "users" has one. Asking for the other kind throws.
  if ((parts.size() % 2 == 0) != document) {
    throw invalid(document ? QStringLiteral("The path \"%1\" does not name a document.").arg(path)
                           : QStringLiteral("The path \"%1\" does not name a collection.").arg(path));
  }
  return parts;
}

QString encodedPath(const QStringList& parts) {
  QStringList encoded;
  // Each segment is encoded on its own, so a '?', '#' or space inside a name cannot change the
  // address's structure.
  for (const QString& part : parts) encoded.append(QString::fromLatin1(QUrl::toPercentEncoding(part)));
  return encoded.join(QLatin1Char('/'));
}

// The database's failure: its status in lower case with hyphens, and its message.
PlatformException databaseFailure(const RestReply& reply) {
  // No HTTP answer came, so the failure is "unavailable" and carries sendRequest's failure text.
  if (!reply.answered) return PlatformException(QStringLiteral("unavailable"), reply.failure);
  const QJsonObject error = reply.json().value(QLatin1String("error")).toObject();
  QString status = error.value(QLatin1String("status")).toString();
  QString message = error.value(QLatin1String("message")).toString();
  // When the body has no error status, one is chosen from the HTTP status; any status not listed
  // becomes "UNKNOWN".
  if (status.isEmpty()) {
    switch (reply.status) {
      case 400:
        status = QStringLiteral("INVALID_ARGUMENT");
        break;
      case 401:
        status = QStringLiteral("UNAUTHENTICATED");
        break;
      case 403:
        status = QStringLiteral("PERMISSION_DENIED");
        break;
      case 404:
        status = QStringLiteral("NOT_FOUND");
        break;
      case 409:
        status = QStringLiteral("ABORTED");
        break;
      case 429:
        status = QStringLiteral("RESOURCE_EXHAUSTED");
        break;
      case 503:
        status = QStringLiteral("UNAVAILABLE");
        break;
      default:
        status = QStringLiteral("UNKNOWN");
        break;
    }
  }
  // A body without a message still gives a readable one, for example "The database answered with
  // status 502.".
  if (message.isEmpty()) message = QStringLiteral("The database answered with status %1.").arg(reply.status);
  // Codes reach the channel in lower case with hyphens, so "PERMISSION_DENIED" becomes
  // "permission-denied".
  return PlatformException(status.toLower().replace(QLatin1Char('_'), QLatin1Char('-')), message);
}

// Answers the database channel's calls. The handler starts one run coroutine per call and returns
// without waiting for it.
class CloudDatabaseExtension {
 public:
  explicit CloudDatabaseExtension(TavrelMessengerRef messenger)
      : _hub(CloudHub::of(messenger)), _channel(messenger, protocol::kChannel) {
    // The lambda captures this, so run receives a pointer that is valid only until the coroutine's
    // first suspension.
    _channel.setMethodHandler(
        [this](const MethodCall& call, std::shared_ptr<MethodResult> result) { run(this, call, std::move(result)); });
  }

 private:
  // A static coroutine: the hub and a weak reference to _alive are copied before the first
  // co_await, and self is not touched after that. An answer goes out only when stillAnswerable,
  // given that weak reference, allows it.
  static QCoro::Task<> run(CloudDatabaseExtension* self, MethodCall call, std::shared_ptr<MethodResult> result) {
    // The hub outlives this step even when the engine stops meanwhile.
    std::shared_ptr<CloudHub> hub = self->_hub;
    const std::weak_ptr<void> alive = self->_alive;
    try {
      // Without app options, no request is made and the call fails with "no-app".
      if (!hub->options())
        throw PlatformException(QStringLiteral("no-app"), QStringLiteral("The cloud app has not been started."));
      QCborValue value;
      if (call.method == protocol::kGet) {
        // segments throws invalid-argument for a malformed path before any request is sent.
        const protocol::Document document = co_await get(hub, segments(protocol::decodePath(call.arguments), true));
        value = protocol::encodeDocument(document);
      } else if (call.method == protocol::kSet) {
        const protocol::SetRequest request = protocol::decodeSet(call.arguments);
        // A successful set answers with value left as a default QCborValue.
        co_await set(hub, segments(request.path, true), request.data, request.merge);
      } else if (call.method == protocol::kGetCollection) {
        const QList<protocol::Document> documents =
            co_await getCollection(hub, segments(protocol::decodePath(call.arguments), false));
        value = protocol::encodeCollection(documents);
      } else {
        // This branch is reached before any suspension, so it answers at once without the liveness
        // check.
        result->notImplemented(call.method);
        co_return;
      }
      if (stillAnswerable(alive, result)) result->success(value);
    } catch (const PlatformException& failure) {
      if (stillAnswerable(alive, result)) result->error(failure.code(), failure.message());
    } catch (const std::exception& failure) {
      // Any other std::exception is answered with the code "unknown" and the exception's text.
      if (stillAnswerable(alive, result)) result->error(QStringLiteral("unknown"), QString::fromUtf8(failure.what()));
    }
  }

  static QString documentsRoot(const CloudHub& hub) {
    // This uses the project's "(default)" database; run has already checked that options() exists.
    return QStringLiteral("projects/%1/databases/(default)/documents").arg(hub.options()->projectId);
  }

  static QUrl url(const CloudHub& hub, const QString& suffix) {
    // The suffix is either "/" plus an encoded path or ":commit", for example the base followed by
    // "/projects/p/databases/(default)/documents/users/alice".
    return QUrl(documentDatabaseBase() + QLatin1Char('/') + documentsRoot(hub) + suffix);
  }

  // A request that carries the signed-in user's ID token, when somebody is signed in.
  static QCoro::Task<QNetworkRequest> authorized(std::shared_ptr<CloudHub> hub, QUrl url) {
    QNetworkRequest request = jsonRequest(url);
    std::optional<QString> token;
    try {
      // A failure to get the token is rethrown as "unavailable" with its message kept. An empty or
      // missing token sends the request without an Authorization header.
      token = co_await hub->idToken();
    } catch (const PlatformException& failure) {
      throw PlatformException(QStringLiteral("unavailable"), failure.message());
    }
    if (token && !token->isEmpty()) request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    co_return request;
  }

  static protocol::Document snapshot(const QString& id, const QJsonObject* document) {
    if (document == nullptr) return protocol::Document{id, false, {}};
    // A document without a "fields" key decodes to an empty map but still counts as existing.
    return protocol::Document{id, true, decodeFields(document->value(QLatin1String("fields")).toObject())};
  }

  static QCoro::Task<protocol::Document> get(std::shared_ptr<CloudHub> hub, QStringList parts) {
    QNetworkRequest request = co_await authorized(hub, url(*hub, QLatin1Char('/') + encodedPath(parts)));
    const RestReply reply = co_await sendRequest(hub->network(), request, "GET");
    // A 404 means a missing document only when its error status is NOT_FOUND or absent. Any other
    // status falls through to databaseFailure.
    if (reply.answered && reply.status == 404) {
      // A missing document is an answer; a missing project or database is a failure.
      const QString status =
          reply.json().value(QLatin1String("error")).toObject().value(QLatin1String("status")).toString();
      if (status.isEmpty() || status == QLatin1String("NOT_FOUND")) co_return snapshot(parts.last(), nullptr);
    }
    if (!reply.ok()) throw databaseFailure(reply);
    const QJsonObject document = reply.json();
    // The id comes from the requested path's last segment, not from the name the server returns.
    co_return snapshot(parts.last(), &document);
  }

  static QCoro::Task<> set(std::shared_ptr<CloudHub> hub, QStringList parts, QCborMap data, bool merge) {
    WriteParts write;
    try {
      // encodeWrite's invalid_argument becomes an invalid-argument PlatformException; other
      // exceptions pass through unchanged.
      write = encodeWrite(data);
    } catch (const std::invalid_argument& error) {
      throw invalid(QString::fromUtf8(error.what()));
    }
    // The name goes in the JSON body, not in the address, so its segments are joined without
    // percent-encoding.
    const QString name = documentsRoot(*hub) + QLatin1Char('/') + parts.join(QLatin1Char('/'));
    // Without an updateMask, this update replaces the whole document with these fields.
    QJsonObject one{{QStringLiteral("update"),
                     QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("fields"), write.fields}}}};
    // With merge, only the leaf paths that collect recorded are written, so any other field of the
    // document keeps its value.
    if (merge) {
      one.insert(QStringLiteral("updateMask"),
                 QJsonObject{{QStringLiteral("fieldPaths"), QJsonArray::fromStringList(write.maskPaths)}});
    }
    // Server timestamp paths are left out of both fields and mask; each becomes a transform that
    // sets the field to the request time.
    if (!write.serverTimestampPaths.isEmpty()) {
      QJsonArray transforms;
      for (const QString& path : write.serverTimestampPaths) {
        transforms.append(QJsonObject{{QStringLiteral("fieldPath"), path},
                                      {QStringLiteral("setToServerValue"), QStringLiteral("REQUEST_TIME")}});
      }
      one.insert(QStringLiteral("updateTransforms"), transforms);
    }
    const QJsonObject body{{QStringLiteral("writes"), QJsonArray{one}}};
    QNetworkRequest request = co_await authorized(hub, url(*hub, QStringLiteral(":commit")));
    const RestReply reply =
        co_await sendRequest(hub->network(), request, "POST", QJsonDocument(body).toJson(QJsonDocument::Compact));
    if (!reply.ok()) throw databaseFailure(reply);
  }

  static QCoro::Task<QList<protocol::Document>> getCollection(std::shared_ptr<CloudHub> hub, QStringList parts) {
    QList<protocol::Document> documents;
    QString pageToken;
    do {
      QUrl address = url(*hub, QLatin1Char('/') + encodedPath(parts));
      // Each page asks for collectionPageSize documents. With size 2 and 5 documents, a service
      // that fills its pages answers in three requests.
      QString query = QStringLiteral("pageSize=%1").arg(collectionPageSize());
      // The token is percent-encoded, so any character in it survives inside the query.
      if (!pageToken.isEmpty())
        query += QStringLiteral("&pageToken=") + QString::fromLatin1(QUrl::toPercentEncoding(pageToken));
      address.setQuery(query);
      QNetworkRequest request = co_await authorized(hub, address);
      const RestReply reply = co_await sendRequest(hub->network(), request, "GET");
      if (!reply.ok()) throw databaseFailure(reply);
      const QJsonObject page = reply.json();
      for (const QJsonValue& item : page.value(QLatin1String("documents")).toArray()) {
        const QJsonObject document = item.toObject();
        // The id is the last segment of the full resource name, for example "alice" from
        // ".../documents/users/alice".
        const QString id = document.value(QLatin1String("name")).toString().section(QLatin1Char('/'), -1);
        documents.append(snapshot(id, &document));
      }
      const QString next = page.value(QLatin1String("nextPageToken")).toString();
      // A service that hands the same token back would otherwise be read forever.
      if (!next.isEmpty() && next == pageToken) {
        // Only a token repeated straight after itself is caught.
        throw PlatformException(QStringLiteral("internal"), QStringLiteral("The database repeated a page token."));
      }
      pageToken = next;
    } while (!pageToken.isEmpty());
    co_return documents;
  }

  // A shared_ptr, so run can keep the hub alive after this extension is gone.
  std::shared_ptr<CloudHub> _hub;
  ExtensionChannel _channel;
  // Only this object's lifetime matters, not its value: the weak copies held by run expire once
  // the extension is destroyed.
  std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

}  // namespace

int collectionPageSize() { return pageSizeSlot(); }
// A zero or negative size restores the default of 300.
void setCollectionPageSize(int size) { pageSizeSlot() = size > 0 ? size : 300; }

}  // namespace tavrel::cloud

void CloudDatabaseExtensionRegisterWithRegistrar(TavrelRegistrarRef registrar) {
  // ownByEngine takes the extension, and with it the channel handler and the _alive marker.
  tavrel::ownByEngine(registrar,
                      std::make_unique<tavrel::cloud::CloudDatabaseExtension>(TavrelRegistrarGetMessenger(registrar)));
}
