#pragma once
// One REST request to a cloud service, with a time limit, and the service addresses (the
// production ones, or an emulator's when its host setting is present in the environment).

#include <qcorotask.h>

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace tavrel::cloud {

// The identity toolkit, secure token and document database bases, without a trailing slash.
QString identityToolkitBase();
QString secureTokenBase();
QString documentDatabaseBase();

// How long one request may take from start to its last byte. Tests shorten it.
std::chrono::milliseconds requestTimeLimit();
void setRequestTimeLimit(std::chrono::milliseconds limit);

struct RestReply {
  // False when no HTTP answer came: refused, unresolved, broken, or over the time limit.
  bool answered = false;
  int status = 0;
  QByteArray body;
  // For a reply that did not come: what went wrong, without the address's query.
  QString failure;

  bool ok() const { return answered && status >= 200 && status < 300; }
  // The body as a JSON object; empty when it is none.
  QJsonObject json() const;
};

// Sends one request. `verb` is "GET" or "POST"; `body` is sent for POST.
QCoro::Task<RestReply> sendRequest(std::shared_ptr<QNetworkAccessManager> network, QNetworkRequest request,
                                   QByteArray verb, QByteArray body = {});

// A JSON POST request to `url`.
QNetworkRequest jsonRequest(const QUrl& url);

}  // namespace tavrel::cloud
