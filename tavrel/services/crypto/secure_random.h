#pragma once
// Bytes from the operating system's cryptographically secure random source.
// HMAC, base64 and percent-encoding are one Qt call each (QMessageAuthenticationCode,
// QByteArray::toBase64, QUrl::toPercentEncoding) and are used directly.

#include <QByteArray>

namespace tavrel {

// `count` bytes, each drawn independently from 0 to 255.
QByteArray secureRandomBytes(qsizetype count);

}  // namespace tavrel
