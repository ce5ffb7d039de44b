#pragma once
// One secret record in the system credential store (Secret Service, Credential Manager), never
// in a plain file: when no store is reachable, nothing is kept.

#include <qcorotask.h>

#include <QByteArray>
#include <QString>
#include <chrono>
#include <optional>

namespace tavrel::cloud {

class CredentialStore {
 public:
  CredentialStore(QString service, QString key) : _service(std::move(service)), _key(std::move(key)) {}

  // The stored record; none when there is none or the store cannot be reached.
  QCoro::Task<std::optional<QByteArray>> read() const;
  // Whether the record was stored.
  QCoro::Task<bool> write(QByteArray record) const;
  // Whether no record is left.
  QCoro::Task<bool> remove() const;

  // How long the store may take to answer; a store that does not answer counts as unreachable.
  static std::chrono::milliseconds timeLimit() { return std::chrono::seconds(20); }

 private:
  QString _service;
  QString _key;
};

}  // namespace tavrel::cloud
