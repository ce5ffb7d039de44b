/*
 * Keeps one CloudHub per messenger in a static map of weak pointers, so the extensions of one
 * engine share a hub, and the hub ends when its last holder drops it.
 */
#include "extensions/cloud_core/cloud_hub.h"

#include <map>

namespace tavrel::cloud {

namespace {
std::map<TavrelMessengerRef, std::weak_ptr<CloudHub>>& hubs() {
  static std::map<TavrelMessengerRef, std::weak_ptr<CloudHub>> all;
  return all;
}
}  // namespace

std::shared_ptr<CloudHub> CloudHub::of(TavrelMessengerRef messenger) {
  auto& slot = hubs()[messenger];
  // An expired slot is filled with a new hub.
  if (auto hub = slot.lock()) return hub;
  std::shared_ptr<CloudHub> hub(new CloudHub(messenger));
  slot = hub;
  return hub;
}

CloudHub::~CloudHub() {
  auto it = hubs().find(_messenger);
  // The entry is erased only if it has expired, because a newer hub may already fill the same
  // messenger's slot.
  if (it != hubs().end() && it->second.expired()) hubs().erase(it);
}

bool CloudHub::initialize(const CloudOptions& options) {
  // After the first call, nothing changes: later calls only compare options, and initialized is
  // emitted just once.
  if (_options) return *_options == options;
  _options = options;
  Q_EMIT initialized();
  return true;
}

QCoro::Task<std::optional<QString>> CloudHub::idToken() {
  if (!_tokenSource) co_return std::nullopt;
  // Copied: the source may be replaced while the token is being fetched.
  const TokenSource source = _tokenSource;
  co_return co_await source();
}

}  // namespace tavrel::cloud
