#pragma once
// A call whose answer is ready only after its engine has stopped: the messenger is gone then, and
// answering (or dropping the result unanswered, which answers too) would reach into it. Such a
// call is abandoned instead; this happens only while an engine shuts down.

#include <memory>

#include "tavrel/channel/extension_channel.h"

namespace tavrel::cloud {

// Whether the engine of `alive` still runs; when not, `result` is abandoned unanswered.
inline bool stillAnswerable(const std::weak_ptr<void>& alive, const std::shared_ptr<MethodResult>& result) {
  if (!alive.expired()) return true;
  result->abandon();
  return false;
}

}  // namespace tavrel::cloud
