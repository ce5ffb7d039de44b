#pragma once
// Where the preferences file lives: the user's roaming application-data folder, then the company
// name, then the product name of the running program. The platform supplies the raw names
// (preferences_folder_linux.cpp, preferences_folder_win.cpp); cleaning and composing them is the
// same everywhere. Standard C++ only, so that the Windows lookup and its test build and run on
// Windows without Qt.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavrel {

struct PreferencesFolderSource {
  std::u16string roamingFolder;  // "/" separators; empty when the platform has none (memory only)
  std::u16string companyName;    // empty when missing
  std::u16string productName;    // empty when missing
  std::u16string programName;    // the program file's name without its extension
};

// A system call that the lookup needs failed.
class PreferencesFolderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Longest folder path (in UTF-16 units) that the store will still create.
inline constexpr std::size_t kMaxCreatedPreferencesFolderLength = 260;

// Looks the names up on this platform. Throws PreferencesFolderError when a system call that the
// lookup needs fails; a roaming folder that does not exist is not a failure (empty roamingFolder).
PreferencesFolderSource readPreferencesFolderSource();

// Makes a company or product name usable as one folder name: each of < > : / \ | ? * and the
// double quotation mark becomes "_", trailing white space goes, then a trailing run of dots, then
// the name is cut to 255 UTF-16 units. May give an empty name.
std::u16string cleanPreferencesFolderName(std::u16string_view name);

// The preferences folder for `source`, with "/" separators, or an empty text when there is no
// roaming folder. An empty company name leaves its level out; an empty product name is replaced by
// the program's name.
std::u16string preferencesFolderPath(const PreferencesFolderSource& source);

// Whether the store may create `folder` (with its parents): only when its full path is shorter
// than 261 characters, the classic limit of a Windows path.
bool mayCreatePreferencesFolder(std::u16string_view folder);

}  // namespace tavrel
