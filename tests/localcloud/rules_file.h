#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace orvessa::test {

// The functions and match blocks of a cloud rules file, enough of its language to evaluate what
// our firestore.rules writes: literals, `request` member paths, path variables, `==`, `!=`,
// `&&`, `||`, `is string`, parentheses, `.trim()`, `.lower()`, calls of the file's own
// functions without arguments, and `allow` statements in match blocks of documents, whose
// paths may hold `{name}` and `{name=**}`. An evaluation error (a missing field, a method on a
// non-text) denies, as the hosted rules do.
class RulesFile {
 public:
  // Reads the functions of the file; false when it holds none.
  bool load(const QString& path);

  // The value of the function `name` for a request whose `request.auth` is `auth` (null for a
  // caller who is not signed in); nothing when it fails to evaluate.
  std::optional<bool> call(const QString& name, const QJsonValue& auth) const;

  // Whether the rules allow `method` ("get", "list", "create", "update" or "delete") on `path`
  // below "documents" (a collection's path for "list") to a caller with this `request.auth`.
  bool allows(const QString& method, const QStringList& path, const QJsonValue& auth) const;

 private:
  struct Allow {
    QStringList pattern;  // the match block's path segments
    QStringList methods;  // as written: "read" stands for get and list, "write" for the others
    QString condition;
  };
  QHash<QString, QString> _functions;  // name -> the expression it returns
  QList<Allow> _allows;
};

}  // namespace orvessa::test
