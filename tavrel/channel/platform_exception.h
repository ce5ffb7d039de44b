#pragma once
// The failure of a call across a channel: a text code and a message, carried unchanged from the
// extension (and from the cloud client behind it) to the application.

#include <QCborValue>
#include <QString>
#include <exception>
#include <string>

namespace tavrel {

class PlatformException : public std::exception {
 public:
  PlatformException(QString code, QString message, QCborValue details = {})
      : code_(std::move(code)),
        message_(std::move(message)),
        details_(std::move(details)),
        what_((code_ + QStringLiteral(": ") + message_).toStdString()) {}

  const QString& code() const noexcept { return code_; }
  const QString& message() const noexcept { return message_; }
  const QCborValue& details() const noexcept { return details_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  QString code_;
  QString message_;
  QCborValue details_;
  std::string what_;
};

}  // namespace tavrel
