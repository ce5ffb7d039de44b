/*
 * Supplies the local cloud's cryptography: random bytes, unpadded base64url, constant-time
 * comparison, PBKDF2 password keys, SHA-256 refresh-token hashes and HS256 JWT ID tokens.
 * TokenSigner::open loads or creates the 32-byte HMAC key in the data folder. verify refuses every
 * token while that key is empty.
 */
#include "localcloud/crypto.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <cerrno>

#include "localcloud/worker.h"

namespace localcloud {

namespace {

constexpr int kKeyBytes = 32;
constexpr qint64 kClockSkewSeconds = 300;

// Decodes strictly: any character outside the base64url alphabet sets *ok to false.
QByteArray fromBase64Url(const QByteArray& text, bool* ok) {
  auto result = QByteArray::fromBase64Encoding(
      text, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals | QByteArray::AbortOnBase64DecodingErrors);
  *ok = bool(result);
  return *result;
}

}  // namespace

QByteArray randomBytes(int count) {
  QByteArray bytes(count, Qt::Uninitialized);
  QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
  return bytes;
}

QByteArray base64Url(const QByteArray& data) {
  return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

bool constantTimeEquals(const QByteArray& a, const QByteArray& b) {
  // Only the lengths are compared openly. For equal lengths every byte is visited and the
  // differences are OR-ed together, so the time does not depend on where a mismatch lies.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

QByteArray passwordKey(const QString& password, const QByteArray& salt, int iterations) {
  const QByteArray utf8 = password.toUtf8();
  QByteArray key(kPasswordKeyBytes, Qt::Uninitialized);
  // PKCS5_PBKDF2_HMAC returns 1 on success. Zero or negative iterations and any failure give an
  // empty key.
  if (iterations <= 0 ||
      PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                        int(salt.size()), iterations, EVP_sha256(), int(key.size()),
                        reinterpret_cast<unsigned char*>(key.data())) != 1)
    return {};
  return key;
}

QCoro::Task<QByteArray> derivePasswordKey(QString password, QByteArray salt, int iterations) {
  auto derive = [password = std::move(password), salt = std::move(salt), iterations] {
    return passwordKey(password, salt, iterations);
  };
  co_return co_await onWorker(std::move(derive));
}

QByteArray refreshTokenHash(const QString& token) {
  return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

bool TokenSigner::open(const QString& dir, QString* error) {
  const QByteArray path = QFile::encodeName(QDir(dir).filePath(QStringLiteral("token-signing.key")));
  int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    struct stat info {};
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    // A file shorter than 32 bytes counts as unreadable; a longer one has only its first 32 bytes
    // used.
    const bool read = ::fstat(fd, &info) == 0 && ::read(fd, key.data(), kKeyBytes) == kKeyBytes;
    ::close(fd);
    if (!read) {
      *error = QStringLiteral("the token signing key is unreadable");
      return false;
    }
    // Any group or other permission bit, execute included, refuses the key.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
      *error = QStringLiteral("the token signing key is readable by others; make it mode 0600");
      return false;
    }
    _key = key;
    return true;
  }
  // Written whole under another name and then linked into place, so a stop at any moment
  // leaves either no key or the whole key, never an empty or partial one.
  const QByteArray partial = path + ".new";
  fd = ::open(partial.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = QStringLiteral("cannot create the token signing key");
    return false;
  }
  const QByteArray key = randomBytes(kKeyBytes);
  // fchmod sets 0600 even on a leftover .new file whose mode open does not change; fsync puts the
  // bytes on disk before the name appears.
  const bool written =
      ::fchmod(fd, 0600) == 0 && ::write(fd, key.constData(), kKeyBytes) == kKeyBytes && ::fsync(fd) == 0;
  ::close(fd);
  if (!written) {
    ::unlink(partial.constData());
    *error = QStringLiteral("cannot write the token signing key");
    return false;
  }
  // Unlike rename, link fails with EEXIST when the key already exists, so a key made by a
  // concurrent start is never replaced. errno is saved before unlink can overwrite it.
  const bool linked = ::link(partial.constData(), path.constData()) == 0;
  const int linkError = errno;
  ::unlink(partial.constData());
  if (!linked) {
    // Another start created the key meanwhile: use that one.
    if (linkError == EEXIST) return open(dir, error);
    *error = QStringLiteral("cannot create the token signing key");
    return false;
  }
  _key = key;
  return true;
}

QString TokenSigner::sign(const QJsonObject& claims) const {
  // The header is fixed, so every token names HS256. All three parts are base64url ASCII, so
  // Latin-1 converts them without loss.
  const QByteArray header = base64Url(QByteArrayLiteral("{\"alg\":\"HS256\",\"typ\":\"JWT\"}"));
  const QByteArray payload = base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
  const QByteArray input = header + '.' + payload;
  const QByteArray signature = QMessageAuthenticationCode::hash(input, _key, QCryptographicHash::Sha256);
  return QString::fromLatin1(input + '.' + base64Url(signature));
}

TokenSigner::Verified TokenSigner::verify(const QString& token, const QString& audience, qint64 nowSeconds) const {
  Verified result;
  const QList<QByteArray> parts = token.toLatin1().split('.');
  // Anything other than exactly three dot-separated parts, or an empty key, gives the default
  // Invalid.
  if (parts.size() != 3 || _key.isEmpty()) return result;
  bool ok = false;
  const QJsonObject header = QJsonDocument::fromJson(fromBase64Url(parts[0], &ok)).object();
  if (!ok || header.value(QStringLiteral("alg")).toString() != QStringLiteral("HS256")) return result;
  const QByteArray signature = fromBase64Url(parts[2], &ok);
  const QByteArray expected =
      QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], _key, QCryptographicHash::Sha256);
  if (!ok || !constantTimeEquals(signature, expected)) return result;
  const QJsonObject claims = QJsonDocument::fromJson(fromBase64Url(parts[1], &ok)).object();
  if (!ok || claims.value(QStringLiteral("aud")).toString() != audience ||
      claims.value(QStringLiteral("sub")).toString().isEmpty())
    return result;
  // A missing exp reads as 0, so the token counts as Expired.
  const qint64 exp = qint64(claims.value(QStringLiteral("exp")).toDouble());
  const qint64 iat = qint64(claims.value(QStringLiteral("iat")).toDouble());
  // Allows 300 seconds of clock skew: at now 1000 an iat of 1300 passes and 1301 gives Invalid.
  if (iat > nowSeconds + kClockSkewSeconds) return result;
  result.claims = claims;
  // An expired token still returns its claims, with check set to Expired.
  result.check = exp > nowSeconds ? Check::Valid : Check::Expired;
  return result;
}

}  // namespace localcloud
