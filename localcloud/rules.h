#pragma once

#include <QString>
#include <QStringList>

namespace localcloud {

// Who is asking: the claims of a verified ID token.
struct Caller {
  QString uid;
  QString email;  // as stored: lower case, validated
  bool emailVerified = false;
  qint64 issuedAt = 0;  // the token's iat, in seconds
};

enum class Access { Read, Write, List };

// The access rules, the same as firestore.rules beside this file: users/{uid} by its owner
// (and read by the administrator), the users collection and admin/totp by the administrator,
// nothing else by anybody. The administrator is the account whose address is exactly the
// configured one and verified (a Google sign-in with a verified address verifies it). `path`
// is below "documents".
class Rules {
 public:
  explicit Rules(QString adminEmail);

  bool allows(const Caller& caller, Access access, const QStringList& path) const;
  bool isAdmin(const Caller& caller) const;

 private:
  QString _adminEmail;
};

}  // namespace localcloud
