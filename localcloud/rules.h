#pragma once

#include <QString>
#include <QStringList>

namespace localcloud {

// Who is asking: the claims of a verified ID token.
struct Caller {
  QString uid;
  QString email;
};

enum class Access { Read, Write, List };

// The access rules, the same as firestore.rules beside this file: users/{uid} by its owner
// (and read by the administrator), the users collection and admin/totp by the administrator,
// nothing else by anybody. `path` is below "documents".
class Rules {
 public:
  explicit Rules(QString adminEmail);

  bool allows(const Caller& caller, Access access, const QStringList& path) const;
  bool isAdmin(const Caller& caller) const;

 private:
  QString _adminEmail;
};

}  // namespace localcloud
