/*
 * Sends the encoded address over the link-opener channel and resumes with the extension's answer.
 */
#include "tavrel/services/platform/link_opener.h"

#include "tavrel/channel/link_opener_protocol.h"
#include "tavrel/services/channel/method_channel.h"

namespace tavrel {

QCoro::Task<bool> LinkOpener::open(QUrl url) {
  const QCborValue arguments = link_opener_protocol::encodeOpen(url);
  const QCborValue result =
      co_await MethodChannel(link_opener_protocol::kChannel).invoke(link_opener_protocol::kOpen, arguments);
  // An answer that is not a boolean counts as false.
  co_return result.toBool(false);
}

}  // namespace tavrel
