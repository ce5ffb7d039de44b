#pragma once
// Unsigned Google ID tokens, as local identity services (localcloud, the vendor's emulator)
// accept them; a real identity service refuses them.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "orvessa_settings.h"

namespace orvessa::test {

// A token whose claims name the Google account `sub` with the address `email`, verified.
inline QString unsignedGoogleIdToken(const QString& sub, const QString& email) {
  const auto base64Url = [](const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  };
  const QJsonObject claims{{QStringLiteral("iss"), QStringLiteral("https://accounts.google.com")},
                           {QStringLiteral("sub"), sub},
                           {QStringLiteral("email"), email},
                           {QStringLiteral("email_verified"), true}};
  return base64Url(R"({"alg":"none","typ":"JWT"})") + QLatin1Char('.') +
         base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact)) + QLatin1Char('.');
}

// The administrator's Google account: the deployment's administrator address, verified.
inline QString administratorIdToken() {
  return unsignedGoogleIdToken(QStringLiteral("104729000000000000777"), QString::fromUtf8(settings::kAdminEmail));
}

}  // namespace orvessa::test
