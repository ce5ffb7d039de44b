#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace orvessa::test {

// The functions of a cloud rules file, enough of its expression language to evaluate the
// conditions our firestore.rules writes: literals, `request` member paths, `==`, `!=`, `&&`,
// `||`, `is string`, parentheses, `.trim()`, `.lower()` and calls of the file's own functions
// without arguments. An evaluation error (a missing field, a method on a non-text) denies, as
// the hosted rules do.
class RulesFile {
 public:
  // Reads the functions of the file; false when it holds none.
  bool load(const QString& path);

  // The value of the function `name` for a request whose `request.auth` is `auth` (null for a
  // caller who is not signed in); nothing when it fails to evaluate.
  std::optional<bool> call(const QString& name, const QJsonValue& auth) const;

 private:
  QHash<QString, QString> _functions;  // name -> the expression it returns
};

}  // namespace orvessa::test
