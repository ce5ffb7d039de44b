#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "localcloud/http_server.h"

// Failures and answers shared by the service's interfaces.
namespace localcloud {

// A failure answered to the client. Identity calls answer in their own shape (with an
// "errors" list and no status unless one is given); document calls always carry a status.
struct RestError {
  int code;
  QString message;
  QString status;
  bool identity;

  HttpResponse response() const {
    QJsonObject error{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}};
    if (identity) {
      error.insert(QStringLiteral("errors"),
                   QJsonArray{QJsonObject{{QStringLiteral("message"), message},
                                          {QStringLiteral("reason"), QStringLiteral("invalid")},
                                          {QStringLiteral("domain"), QStringLiteral("global")}}});
    }
    if (!status.isEmpty()) error.insert(QStringLiteral("status"), status);
    return {code, QJsonDocument(QJsonObject{{QStringLiteral("error"), error}}).toJson(QJsonDocument::Compact)};
  }
};

[[noreturn]] inline void identityFail(const QString& message, int code = 400, const QString& status = {}) {
  throw RestError{code, message, status, true};
}

[[noreturn]] inline void documentFail(int code, const QString& status, const QString& message) {
  throw RestError{code, message, status, false};
}

[[noreturn]] inline void invalidArgument(const QString& message) {
  documentFail(400, QStringLiteral("INVALID_ARGUMENT"), message);
}

inline HttpResponse jsonResponse(const QJsonObject& object) {
  return {200, QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

inline qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

}  // namespace localcloud
