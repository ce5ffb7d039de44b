#pragma once
// A call whose answer is ready only after its engine has stopped: the messenger is gone then, and
// answering (or dropping the result unanswered, which answers too) would reach into it. Such a
// result is let go of without being destroyed; this happens only while an engine shuts down.

#include <memory>

#include "tavrel/services/channel/extension_channel.h"

namespace tavrel::cloud {

// Whether the engine of `alive` still runs; when not, `result` is let go of unanswered.
inline bool stillAnswerable(const std::weak_ptr<void>& alive, std::shared_ptr<MethodResult>& result) {
  if (!alive.expired()) return true;
  // Deliberately never freed: its destructor would answer into the stopped messenger.
  new std::shared_ptr<MethodResult>(std::move(result));
  return false;
}

}  // namespace tavrel::cloud
