/*
 * Starts the default cloud app by sending the encoded options over the core channel and awaiting
 * the reply.
 */
#include "tavrel/services/cloud/cloud_app.h"

#include "tavrel/services/channel/method_channel.h"

namespace tavrel {

QCoro::Task<> CloudApp::initializeApp(CloudOptions options) {
  const QCborValue arguments = cloud_core_protocol::encodeOptions(options);
  co_await MethodChannel(cloud_core_protocol::kChannel).invoke(cloud_core_protocol::kInitializeApp, arguments);
}

}  // namespace tavrel
