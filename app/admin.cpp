/*
 * Decides whether a signed-in account is the administrator, and makes and checks the six-digit
 * time-based codes that guard the console. A secret is random bytes written in base32. totp
 * decodes that text back into the HMAC key, so b32encode and b32decode must stay inverse. totpOk
 * checks a typed code against three neighbouring time steps, and otpauthFor builds the enrolment
 * link from the same secret.
 */
#include "app/admin.h"

#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QUrl>
#include <QtEndian>
#include <array>

#include "app/text_util.h"
#include "orvessa_settings.h"
#include "tavrel/services/cloud/cloud_auth.h"
#include "tavrel/services/crypto/secure_random.h"

namespace orvessa {

namespace {

// Index i holds the character for the 5-bit value i; alphabetIndex is its inverse and must change
// with it.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
// One code step: 59,999 ms since the epoch is step 1, and 60,000 ms is step 2.
constexpr qint64 kStepMillis = 30'000;
// 10 bytes are 80 bits, exactly 16 base32 characters, so a new secret never ends in a partial
// character.
constexpr int kSecretBytes = 10;
constexpr qsizetype kCodeLength = 6;

// An empty setting would make every account without an address the administrator.
static_assert(sizeof(settings::kAdminEmail) > 1, "ORVESSA_ADMIN_EMAIL must hold the administrator's address");

// Upper case only, because b32decode upper-cases first; padding "=", the digits 0, 1, 8 and 9, and
// anything else give -1.
int alphabetIndex(QChar c) {
  if (c >= u'A' && c <= u'Z') {
    return c.unicode() - u'A';
  }
  if (c >= u'2' && c <= u'7') {
    return 26 + (c.unicode() - u'2');
  }
  return -1;
}

}  // namespace

// The setting is compared as written, so it matches only if it is itself lower-case and without
// surrounding blanks.
bool isAdminUser(const tavrel::CloudUser& user) {
  return trimText(user.email).toLower() == QString::fromUtf8(settings::kAdminEmail);
}

namespace admin_detail {

qint64 systemClock() { return QDateTime::currentMSecsSinceEpoch(); }

QString newSecret() { return b32encode(tavrel::secureRandomBytes(kSecretBytes)); }

QString b32encode(const QByteArray& bytes) {
  QString text;
  // Example: the single byte 0xFF emits index 31 ("7") with 3 bits left, then 28 ("4") after
  // zero-filling, giving "74".
  text.reserve((bytes.size() * 8 + 4) / 5);
  quint32 buffer = 0;
  int bits = 0;
  for (const char byte : bytes) {
    // Only the low 12 bits are ever read, so dropping older bits keeps the buffer small.
    buffer = ((buffer << 8) | static_cast<quint8>(byte)) & 0xFFFu;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      text.append(QLatin1Char(kAlphabet[(buffer >> bits) & 31u]));
    }
  }
  // The last 1 to 4 bits are shifted left and filled with zeros to make one 5-bit character.
  if (bits > 0) {
    text.append(QLatin1Char(kAlphabet[(buffer << (5 - bits)) & 31u]));
  }
  return text;
}

QByteArray b32decode(QStringView text) {
  const QString upper = text.toString().toUpper();
  QByteArray bytes;
  bytes.reserve(upper.size() * 5 / 8);
  quint32 buffer = 0;
  int bits = 0;
  for (const QChar c : upper) {
    const int index = alphabetIndex(c);
    if (index < 0) {
      continue;
    }
    // At most 7 bits wait from before plus 5 new ones, so 12 bits always hold everything still
    // unread.
    buffer = ((buffer << 5) | static_cast<quint32>(index)) & 0xFFFu;
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      bytes.append(static_cast<char>((buffer >> bits) & 0xFFu));
    }
  }
  return bytes;
}

QString totp(const QString& secret, qint64 offset, const Clock& now) {
  const QByteArray key = b32decode(secret);
  // Unsigned, so that any offset wraps instead of overflowing.
  const quint64 counter = static_cast<quint64>(now() / kStepMillis) + static_cast<quint64>(offset);
  std::array<char, 8> message{};
  qToBigEndian(counter, message.data());
  const QByteArray digest =
      QMessageAuthenticationCode::hash(QByteArray(message.data(), message.size()), key, QCryptographicHash::Sha1);
  const auto at = [&digest](int i) { return static_cast<quint32>(static_cast<quint8>(digest[i])); };
  // The low four bits of the last digest byte choose where four bytes are read; 15 + 3 = 18 stays
  // inside the 20-byte SHA-1 digest.
  const int o = static_cast<int>(at(19) & 0x0Fu);
  const quint32 value = ((at(o) & 0x7Fu) << 24) | (at(o + 1) << 16) | (at(o + 2) << 8) | at(o + 3);
  // Leading zeros are kept: a value ending in 1,234 gives "001234".
  return QStringLiteral("%1").arg(value % 1'000'000u, 6, 10, QLatin1Char('0'));
}

bool totpOk(const QString& secret, const QString& entry, const Clock& now) {
  const QString code = trimText(entry);
  if (code.size() != kCodeLength) {
    return false;
  }
  // The previous, current and next 30-second steps are tried in turn.
  for (const qint64 offset : {-1, 0, 1}) {
    if (totp(secret, offset, now) == code) {
      return true;
    }
  }
  return false;
}

QString otpauth(const QString& secret) { return otpauthFor(QString::fromUtf8(settings::kAdminEmail), secret); }

QString otpauthFor(const QString& email, const QString& secret) {
  // The label is encoded like a URI component: besides letters, digits and "-._~", the marks
  // "!*'()" stay as they are.
  const QByteArray label = QUrl::toPercentEncoding(QStringLiteral("Orvessa:") + email, "!*'()");
  // The secret is appended unencoded, so it must already be URI-safe, as base32 text is.
  return QStringLiteral("otpauth://totp/") + QString::fromLatin1(label) + QStringLiteral("?secret=") + secret +
         QStringLiteral("&issuer=Orvessa&algorithm=SHA1&digits=6&period=30");
}

}  // namespace admin_detail

}  // namespace orvessa
