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
      : _code(std::move(code)),
        _message(std::move(message)),
        _details(std::move(details)),
        _what((_code + QStringLiteral(": ") + _message).toStdString()) {}

  const QString& code() const noexcept { return _code; }
  const QString& message() const noexcept { return _message; }
  const QCborValue& details() const noexcept { return _details; }
  const char* what() const noexcept override { return _what.c_str(); }

 private:
  QString _code;
  QString _message;
  QCborValue _details;
  std::string _what;
};

}  // namespace tavrel
