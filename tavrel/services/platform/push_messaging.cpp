/*
 * Keeps the one registered background handler in a function-local static made on first use;
 * registering again replaces it, and nothing here calls it.
 */
#include "tavrel/services/platform/push_messaging.h"

namespace tavrel {

namespace {
PushMessaging::BackgroundHandler& handlerSlot() {
  static PushMessaging::BackgroundHandler handler;
  return handler;
}
}  // namespace

void PushMessaging::onBackgroundMessage(BackgroundHandler handler) { handlerSlot() = std::move(handler); }

const PushMessaging::BackgroundHandler& PushMessaging::backgroundHandler() { return handlerSlot(); }

}  // namespace tavrel
