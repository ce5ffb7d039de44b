#pragma once
// Where the preferences file lives: the user's roaming application-data folder, then the company
// name, then the product name of the running program. The platform supplies the raw names
// (preferences_folder_linux.cpp, preferences_folder_win.cpp); cleaning and composing them is the
// same everywhere.

#include <QString>

namespace tavrel {

struct PreferencesFolderSource {
  QString roamingFolder;  // empty when the platform has none; then the store keeps memory only
  QString companyName;    // empty when missing
  QString productName;    // empty when missing
  QString programName;    // the program file's name without its extension
};

// Longest folder path (in UTF-16 units) that the store will still create.
inline constexpr qsizetype kMaxCreatedPreferencesFolderLength = 260;

// Looks the names up on this platform. Throws PreferencesException when a system call that the
// lookup needs fails; a roaming folder that does not exist is not a failure (empty roamingFolder).
PreferencesFolderSource readPreferencesFolderSource();

// Makes a company or product name usable as one folder name: each of < > : / \ | ? * and the
// double quotation mark becomes "_", trailing white space goes, then a trailing run of dots, then
// the name is cut to 255 UTF-16 units. May give an empty name.
QString cleanPreferencesFolderName(const QString& name);

// The preferences folder for `source`, with "/" separators, or an empty text when there is no
// roaming folder. An empty company name leaves its level out; an empty product name is replaced by
// the program's name.
QString preferencesFolderPath(const PreferencesFolderSource& source);

// Whether the store may create `folder` (with its parents): only when its full path is shorter
// than 261 characters, the classic limit of a Windows path.
bool mayCreatePreferencesFolder(const QString& folder);

}  // namespace tavrel
