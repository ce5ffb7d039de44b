#include "tavrel/services/prefs/preferences_folder.h"

#include <algorithm>

namespace tavrel {

namespace {

constexpr std::size_t kMaxNameLength = 255;

bool isReservedInNames(char16_t c) {
  switch (c) {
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

// Unicode's white space: the separators and the controls that separate.
bool isWhiteSpace(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::u16string cleanPreferencesFolderName(std::u16string_view name) {
  std::u16string cleaned(name);
  std::replace_if(cleaned.begin(), cleaned.end(), isReservedInNames, u'_');
  std::size_t end = cleaned.size();
  while (end > 0 && isWhiteSpace(cleaned[end - 1])) --end;
  while (end > 0 && cleaned[end - 1] == u'.') --end;
  cleaned.resize(std::min(end, kMaxNameLength));
  return cleaned;
}

std::u16string preferencesFolderPath(const PreferencesFolderSource& source) {
  if (source.roamingFolder.empty()) return {};
  std::u16string path = source.roamingFolder;
  // "$XDG_CONFIG_HOME/" is a usual spelling; a redirected Windows roaming folder may be a UNC
  // path, so nothing beyond the trailing separators is normalised.
  while (path.size() > 1 && path.back() == u'/') path.pop_back();
  const std::u16string company = cleanPreferencesFolderName(source.companyName);
  if (!company.empty()) path += u'/' + company;
  const std::u16string product = cleanPreferencesFolderName(source.productName);
  path += u'/' + (product.empty() ? source.programName : product);
  return path;
}

bool mayCreatePreferencesFolder(std::u16string_view folder) {
  return folder.size() <= kMaxCreatedPreferencesFolderLength;
}

}  // namespace tavrel
