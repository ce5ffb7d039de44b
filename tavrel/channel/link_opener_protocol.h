#pragma once
// The link opener channel: one address handed to the system; the answer says whether anything
// could open it.

#include <QCborValue>
#include <QLatin1StringView>
#include <QUrl>

namespace tavrel::link_opener_protocol {

inline constexpr QLatin1StringView kChannel{"tavrel/link_opener"};

// Arguments: the address. Answer: a bool, false when nothing could open it.
inline constexpr QLatin1StringView kOpen{"open"};

// The address travels fully encoded and is read back strictly: a text that is not a valid
// address gives an invalid QUrl.
QCborValue encodeOpen(const QUrl& url);
QUrl decodeOpen(const QCborValue& value);

}  // namespace tavrel::link_opener_protocol
