#include "app/main/async.h"

#include <QtGlobal>

namespace orvessa {

namespace {
QCoro::Task<> guarded(QCoro::Task<> task) {
  try {
    co_await std::move(task);
  } catch (const std::exception& e) {
    qWarning("orvessa: an unawaited step failed: %s", e.what());
  } catch (...) {
    qWarning("orvessa: an unawaited step failed");
  }
}
}  // namespace

void detach(QCoro::Task<> task) {
  // The wrapper runs eagerly up to its first suspension and then lives on its own.
  (void)guarded(std::move(task));
}

}  // namespace orvessa
