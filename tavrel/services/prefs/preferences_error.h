#pragma once
// The failure of the preferences store: the file could not be read or parsed, the folder could not
// be looked up, or a stored member does not hold the kind of value that was asked for.

#include <QString>
#include <stdexcept>

namespace tavrel {

class PreferencesException : public std::runtime_error {
 public:
  explicit PreferencesException(const QString& message) : std::runtime_error(message.toStdString()) {}
};

}  // namespace tavrel
