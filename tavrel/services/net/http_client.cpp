#include "tavrel/services/net/http_client.h"

#include <qcoronetworkreply.h>

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <memory>

#include "tavrel/services/time/time_limit.h"

namespace tavrel {

namespace {

// One manager per thread: it keeps connections alive between requests. It belongs to the
// application object on the main thread and ends with its thread elsewhere, so it never outlives
// the event loop it was made for.
QNetworkAccessManager& threadManager() {
  thread_local QPointer<QNetworkAccessManager> manager;
  if (manager.isNull()) {
    manager = new QNetworkAccessManager;
    QThread* thread = QThread::currentThread();
    QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && app->thread() == thread) {
      manager->setParent(app);
    } else {
      QObject::connect(thread, &QThread::finished, manager.data(), &QObject::deleteLater);
    }
  }
  return *manager;
}

// The reply may still be inside its own signal when the awaiting coroutine resumes, so it is
// released through the event loop rather than deleted on the spot.
struct LaterDeleter {
  void operator()(QObject* object) const { object->deleteLater(); }
};

}  // namespace

QCoro::Task<HttpResponse> HttpClient::get(QUrl url, std::chrono::milliseconds limit, qint64 maxBodyBytes) {
  QNetworkRequest request(url);
  // A redirect is an answer of its own: the caller decides what a status other than 200 means,
  // and a web host that points elsewhere must not make another host's answer count.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  std::unique_ptr<QNetworkReply, LaterDeleter> reply(threadManager().get(request));

  TimeLimit timeLimit(limit);
  QObject::connect(&timeLimit, &TimeLimit::expired, reply.get(), &QNetworkReply::abort);
  bool tooLarge = false;
  if (maxBodyBytes >= 0) {
    QNetworkReply* watched = reply.get();
    const auto overTheCap = [watched, maxBodyBytes, &tooLarge](qint64 received) {
      const qint64 announced = watched->header(QNetworkRequest::ContentLengthHeader).toLongLong();
      if (tooLarge || (received <= maxBodyBytes && announced <= maxBodyBytes)) return;
      tooLarge = true;
      watched->abort();
    };
    QObject::connect(watched, &QNetworkReply::metaDataChanged, watched, [overTheCap] { overTheCap(0); });
    QObject::connect(watched, &QNetworkReply::downloadProgress, watched,
                     [overTheCap](qint64 received, qint64) { overTheCap(received); });
  }
  if (!reply->isFinished()) co_await qCoro(reply.get()).waitForFinished(std::chrono::milliseconds(-1));
  if (tooLarge) {
    throw HttpError(HttpError::Kind::TooLarge, QStringLiteral("the answer from %1 is larger than %2 bytes")
                                                   .arg(url.toDisplayString(QUrl::RemoveQuery))
                                                   .arg(maxBodyBytes));
  }
  if (timeLimit.hasExpired()) {
    throw HttpError(HttpError::Kind::TimedOut, QStringLiteral("no response from %1 within %2 ms")
                                                   .arg(url.toDisplayString(QUrl::RemoveQuery))
                                                   .arg(limit.count()));
  }

  // A status such as 404 is an answer; a connection that broke, even after the headers, is not:
  // its body may be cut short.
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const QNetworkReply::NetworkError error = reply->error();
  const bool transportFailed = error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
  if (!status.isValid() || transportFailed) {
    throw HttpError(HttpError::Kind::Network, reply->errorString());
  }
  co_return HttpResponse{status.toInt(), reply->readAll()};
}

}  // namespace tavrel
