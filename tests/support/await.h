#pragma once
// Runs a task to its end from a plain test function, rethrowing what it threw. (QCoro's own
// waitFor does not finish when the awaited task throws.)

#include <qcorotask.h>

#include <QEventLoop>
#include <exception>
#include <optional>

namespace tavrel::testing {

namespace detail {
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>* value, std::exception_ptr* error, QEventLoop* loop) {
  try {
    value->emplace(co_await std::move(task));
  } catch (...) {
    *error = std::current_exception();
  }
  loop->quit();
}

inline QCoro::Task<> captureVoid(QCoro::Task<> task, bool* done, std::exception_ptr* error, QEventLoop* loop) {
  try {
    co_await std::move(task);
  } catch (...) {
    *error = std::current_exception();
  }
  *done = true;
  loop->quit();
}
}  // namespace detail

template <typename T>
T await(QCoro::Task<T> task) {
  QEventLoop loop;
  std::optional<T> value;
  std::exception_ptr error;
  auto runner = detail::capture(std::move(task), &value, &error, &loop);
  if (!value && !error) loop.exec();
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}

inline void await(QCoro::Task<> task) {
  QEventLoop loop;
  bool done = false;
  std::exception_ptr error;
  auto runner = detail::captureVoid(std::move(task), &done, &error, &loop);
  if (!done) loop.exec();
  if (error) std::rethrow_exception(error);
}

}  // namespace tavrel::testing
