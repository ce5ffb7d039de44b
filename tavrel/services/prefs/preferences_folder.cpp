#include "tavrel/services/prefs/preferences_folder.h"

#include <QDir>
#include <algorithm>

namespace tavrel {

namespace {

constexpr qsizetype kMaxNameLength = 255;

bool isReservedInNames(QChar c) {
  switch (c.unicode()) {
    case u'<':
    case u'>':
    case u':':
    case u'/':
    case u'\\':
    case u'|':
    case u'?':
    case u'*':
    case u'"':
      return true;
    default:
      return false;
  }
}

}  // namespace

QString cleanPreferencesFolderName(const QString& name) {
  QString cleaned = name;
  for (QChar& c : cleaned) {
    if (isReservedInNames(c)) c = u'_';
  }
  qsizetype end = cleaned.size();
  while (end > 0 && cleaned.at(end - 1).isSpace()) --end;
  while (end > 0 && cleaned.at(end - 1) == u'.') --end;
  cleaned.truncate(std::min(end, kMaxNameLength));
  return cleaned;
}

QString preferencesFolderPath(const PreferencesFolderSource& source) {
  if (source.roamingFolder.isEmpty()) return {};
  QString path = source.roamingFolder;
  // "$XDG_CONFIG_HOME/" is a usual spelling; a redirected Windows roaming folder may be a UNC
  // path, so nothing beyond the trailing separators is normalised.
  while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
  const QString company = cleanPreferencesFolderName(source.companyName);
  if (!company.isEmpty()) path += u'/' + company;
  const QString product = cleanPreferencesFolderName(source.productName);
  path += u'/' + (product.isEmpty() ? source.programName : product);
  return path;
}

bool mayCreatePreferencesFolder(const QString& folder) {
  return QDir::toNativeSeparators(folder).size() <= kMaxCreatedPreferencesFolderLength;
}

}  // namespace tavrel
