/*
 * A platform exception yields its message, or its code when the message is empty; any other
 * exception yields what() decoded as UTF-8.
 */
#include "app/main/failure_text.h"

#include "tavrel/channel/platform_exception.h"

namespace orvessa {

QString failureText(const std::exception& error) {
  if (const auto* platform = dynamic_cast<const tavrel::PlatformException*>(&error)) {
    return platform->message().isEmpty() ? platform->code() : platform->message();
  }
  return QString::fromUtf8(error.what());
}

}  // namespace orvessa
