#pragma once

#include <qcorofuture.h>
#include <qcorotask.h>

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <memory>
#include <utility>

namespace localcloud {

// Runs `work` on a worker thread and resumes the caller on its own thread with the result, so
// long pure computations (key derivation, reading a large commit) do not hold up other
// requests. `work` must touch nothing that the event loop's thread changes meanwhile.
template <typename Work>
auto onWorker(Work work) -> QCoro::Task<decltype(work())> {
  using Result = decltype(work());
  auto promise = std::make_shared<QPromise<Result>>();
  QFuture<Result> future = promise->future();
  promise->start();
  QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
    promise->addResult(work());
    promise->finish();
  });
  co_return co_await future;
}

}  // namespace localcloud
