#pragma once
// Runs a task to its end from a plain test function, rethrowing what it threw. (QCoro's own
// waitFor does not finish when the awaited task throws.) Every step has a time limit: one that
// does not finish in time fails the test with the step's name and where it was awaited, instead
// of hanging until the test runner gives up on the whole program.

#include <qcorotask.h>

#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace tavrel::testing {

// How long one awaited step may take by default: longer than every time limit of the product
// code, shorter than the test runner's limit of a whole test program.
inline constexpr std::chrono::milliseconds kAwaitLimit = std::chrono::seconds(90);

namespace detail {

// Shared with the running task, so that a step that finishes after its await gave up writes
// into something that still exists.
template <typename T>
struct Outcome {
  std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
  std::exception_ptr error;
  bool done = false;
  QEventLoop* loop = nullptr;
};

template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
    } else {
      outcome->value.emplace(co_await std::move(task));
    }
  } catch (...) {
    outcome->error = std::current_exception();
  }
  outcome->done = true;
  if (outcome->loop != nullptr) outcome->loop->quit();
}

// Where a step was awaited. (std::source_location would do, but the clang that checks the code
// has no builtin for it yet; both compilers have these.)
struct Where {
  const char* file;
  int line;
};

[[noreturn]] inline void timedOut(const char* step, std::chrono::milliseconds limit, const Where& where) {
  std::string message = step != nullptr ? std::string("the step \"") + step + "\"" : std::string("the step");
  message += std::string(" awaited at ") + where.file + ":" + std::to_string(where.line) + " did not finish within " +
             std::to_string(limit.count()) + " ms";
  if (QTest::currentTestFunction() != nullptr) {
    QTest::qFail(message.c_str(), where.file, where.line);
  } else {
    qCritical("%s", message.c_str());
  }
  throw std::runtime_error(message);
}

template <typename T>
std::shared_ptr<Outcome<T>> run(QCoro::Task<T> task, const char* step, std::chrono::milliseconds limit,
                                const Where& where) {
  auto outcome = std::make_shared<Outcome<T>>();
  auto runner = capture(std::move(task), outcome);
  if (!outcome->done) {
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(limit);
    outcome->loop = &loop;
    loop.exec();
    outcome->loop = nullptr;
    if (!outcome->done) timedOut(step, limit, where);
  }
  if (outcome->error) std::rethrow_exception(outcome->error);
  return outcome;
}

}  // namespace detail

// `step` names the step in the failure when it takes longer than `limit`.
template <typename T>
T await(QCoro::Task<T> task, const char* step = nullptr, std::chrono::milliseconds limit = kAwaitLimit,
        const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  return std::move(*detail::run(std::move(task), step, limit, {file, line})->value);
}

inline void await(QCoro::Task<> task, const char* step = nullptr, std::chrono::milliseconds limit = kAwaitLimit,
                  const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  detail::run(std::move(task), step, limit, {file, line});
}

}  // namespace tavrel::testing
