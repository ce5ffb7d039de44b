/*
 * Builds the base addresses of the identity, token and document database services, and sends
 * single REST requests under one shared time limit. Each base switches to a local emulator's plain
 * HTTP address when that emulator's host setting is present in the environment. sendRequest reads
 * the limit once, applies it to the transfer and to the wait, and sorts the outcome into two
 * cases. An answered reply carries its status and body; any other outcome carries a failure text
 * that never includes the address's query.
 */
#include "extensions/cloud_core/rest_call.h"

#include <qcoronetworkreply.h>

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <memory>

namespace tavrel::cloud {

namespace {

// A function-local static, so the limit exists from its first use; it is 30 000 ms until
// setRequestTimeLimit replaces it.
std::chrono::milliseconds& limitSlot() {
  static std::chrono::milliseconds limit{30'000};
  return limit;
}

// The emulator base for a host setting such as "127.0.0.1:9099", or empty when it is unset.
QString emulatorBase(const char* variable) {
  const QString host = qEnvironmentVariable(variable).trimmed();
  if (host.isEmpty()) return {};
  return QStringLiteral("http://") + host;
}

// Used as the reply's unique_ptr deleter, so the reply is removed later by the event loop rather
// than deleted at once when the coroutine returns.
struct LaterDeleter {
  void operator()(QObject* object) const { object->deleteLater(); }
};

}  // namespace

QString identityToolkitBase() {
  const QString emulator = emulatorBase("FIREBASE_AUTH_EMULATOR_HOST");
  // The emulator takes the production host name as the first path segment under its own address.
  if (!emulator.isEmpty()) return emulator + QStringLiteral("/identitytoolkit.googleapis.com/v1");
  return QStringLiteral("https://identitytoolkit.googleapis.com/v1");
}

QString secureTokenBase() {
  const QString emulator = emulatorBase("FIREBASE_AUTH_EMULATOR_HOST");
  if (!emulator.isEmpty()) return emulator + QStringLiteral("/securetoken.googleapis.com/v1");
  return QStringLiteral("https://securetoken.googleapis.com/v1");
}

QString documentDatabaseBase() {
  const QString emulator = emulatorBase("FIRESTORE_EMULATOR_HOST");
  // Here only "/v1" follows the emulator address, with no host segment.
  if (!emulator.isEmpty()) return emulator + QStringLiteral("/v1");
  return QStringLiteral("https://firestore.googleapis.com/v1");
}

std::chrono::milliseconds requestTimeLimit() { return limitSlot(); }
// Only requests started afterwards see the change, because sendRequest reads the limit once at its
// start.
void setRequestTimeLimit(std::chrono::milliseconds limit) { limitSlot() = limit; }

// A body that is empty, malformed or not an object gives an empty object.
QJsonObject RestReply::json() const { return QJsonDocument::fromJson(body).object(); }

QNetworkRequest jsonRequest(const QUrl& url) {
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  return request;
}

QCoro::Task<RestReply> sendRequest(std::shared_ptr<QNetworkAccessManager> network, QNetworkRequest request,
                                   QByteArray verb, QByteArray body) {
  const auto limit = requestTimeLimit();
  // The limit is applied twice: as Qt's transfer timeout on the request, and as the bound on
  // waitForFinished below.
  request.setTransferTimeout(static_cast<int>(limit.count()));
  // A 3xx answer comes back as an answered reply with that status instead of being followed, so
  // ok() is false for it.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  // Every failure text uses this form, without query or user info, so a key in the query never
  // reaches the message.
  const QString where = request.url().toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);

  // Any verb other than "POST" goes through sendCustomRequest, and no body is sent with it.
  std::unique_ptr<QNetworkReply, LaterDeleter> reply(verb == "POST" ? network->post(request, body)
                                                                    : network->sendCustomRequest(request, verb));
  RestReply result;
  const bool finished = co_await qCoro(reply.get()).waitForFinished(limit);
  if (!finished) {
    // The time limit passed first: the transfer is stopped, and answered stays false.
    reply->abort();
    result.failure = QStringLiteral("no answer from %1 within %2 ms").arg(where).arg(limit.count());
    co_return result;
  }
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const QNetworkReply::NetworkError error = reply->error();
  // Codes below ContentAccessDenied are connection and proxy errors. HTTP error statuses map to
  // codes from ContentAccessDenied upward, so a 404 or a 500 still counts as an answer with its
  // status and body kept.
  const bool transportFailed = error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
  if (!status.isValid() || transportFailed) {
    // Qt's text may quote the whole address; the query (the API key) stays out of it.
    QString text = reply->errorString();
    // The full address may contain the query, so it is swapped for the shortened one before the
    // text is kept.
    text.replace(request.url().toString(), where);
    result.failure = QStringLiteral("%1: %2").arg(where, text);
    co_return result;
  }
  // A reply counts as answered whatever its status; callers tell success apart with ok().
  result.answered = true;
  result.status = status.toInt();
  result.body = reply->readAll();
  co_return result;
}

}  // namespace tavrel::cloud
