#pragma once

#include <qcorotask.h>

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace localcloud {

inline constexpr int kPasswordIterations = 100000;
inline constexpr qint64 kIdTokenLifetimeSeconds = 3600;

QByteArray randomBytes(int count);
QByteArray base64Url(const QByteArray& data);
bool constantTimeEquals(const QByteArray& a, const QByteArray& b);

inline constexpr int kPasswordKeyBytes = 32;

// PBKDF2-HMAC-SHA256 of the password's UTF-8 bytes, by OpenSSL's libcrypto; empty when it fails.
QByteArray passwordKey(const QString& password, const QByteArray& salt, int iterations);
// The same on a worker thread, so a sign-in does not hold up other requests.
QCoro::Task<QByteArray> derivePasswordKey(QString password, QByteArray salt, int iterations);

// Refresh tokens are long random strings, so one SHA-256 round is enough to keep the stored
// form useless to a reader of the database.
QByteArray refreshTokenHash(const QString& token);

// ID tokens: JWTs signed with HS256 by a key that lives in the data folder.
class TokenSigner {
 public:
  enum class Check { Valid, Invalid, Expired };
  struct Verified {
    Check check = Check::Invalid;
    QJsonObject claims;
  };

  // Reads the key from dir, or creates it readable by the owner only.
  bool open(const QString& dir, QString* error);

  QString sign(const QJsonObject& claims) const;
  // Checks the signature, the algorithm, the audience and the time window.
  Verified verify(const QString& token, const QString& audience, qint64 nowSeconds) const;

 private:
  QByteArray _key;
};

}  // namespace localcloud
