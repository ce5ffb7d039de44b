/*
 * Decides access from the caller's uid, the access kind and the path below documents. A caller
 * without a uid is refused everything, and only the administrator may list, and only the users
 * collection.
 */
#include "localcloud/rules.h"

namespace localcloud {

Rules::Rules(QString adminEmail) : _adminEmail(std::move(adminEmail)) {}

bool Rules::isAdmin(const Caller& caller) const {
  return !caller.uid.isEmpty() && !_adminEmail.isEmpty() && caller.emailVerified && caller.email == _adminEmail;
}

bool Rules::allows(const Caller& caller, Access access, const QStringList& path) const {
  if (caller.uid.isEmpty()) return false;
  if (access == Access::List) return path == QStringList{QStringLiteral("users")} && isAdmin(caller);
  if (path.size() != 2) return false;
  // Owners may read and write their own document, but the administrator may only read other users'
  // documents.
  if (path[0] == QLatin1String("users")) return path[1] == caller.uid || (access == Access::Read && isAdmin(caller));
  if (path[0] == QLatin1String("admin") && path[1] == QLatin1String("totp")) return isAdmin(caller);
  return false;
}

}  // namespace localcloud
