#pragma once
// The administrator test and the one-time codes (time-based, HMAC-SHA-1, 6 digits, 30-second
// steps, base32 secrets) that guard the administrator console.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <functional>

namespace tavrel {
struct CloudUser;
}

namespace orvessa {

// True when the signed-in account's e-mail address is the administrator's, ignoring letter
// case and surrounding blanks; an account without an address never is.
bool isAdminUser(const tavrel::CloudUser& user);

// Routines of the administrator console; not meant for other screens.
namespace admin_detail {

// Milliseconds since the epoch; tests hand in their own.
using Clock = std::function<qint64()>;
qint64 systemClock();

// A new shared secret: 10 secure random bytes in base32, 16 characters.
QString newSecret();

// Base32 of `bytes`, without padding.
QString b32encode(const QByteArray& bytes);

// The bytes that the base32 characters of `text` encode, in any letter case; every other
// character is skipped and trailing bits short of a byte are dropped.
QByteArray b32decode(QStringView text);

// The 6-digit code of the current 30-second step plus `offset` steps.
QString totp(const QString& secret, qint64 offset, const Clock& now = systemClock);

// True when `entry`, without surrounding blanks, is the code of the previous, current or next step.
bool totpOk(const QString& secret, const QString& entry, const Clock& now = systemClock);

// The authenticator enrolment URI for `secret`, labelled with the administrator's address.
QString otpauth(const QString& secret);

// The same URI labelled with `email`.
QString otpauthFor(const QString& email, const QString& secret);

}  // namespace admin_detail

}  // namespace orvessa
