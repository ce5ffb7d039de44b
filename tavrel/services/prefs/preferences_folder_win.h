#pragma once
// The Windows side of the preferences folder's names, for the test that runs it under Windows.

#include <string>

#include "tavrel/services/prefs/preferences_folder.h"

namespace tavrel {

// The company and product names of the version block of the program or library `file`, and its
// file name without extension; no roaming folder. Throws PreferencesFolderError when the file's
// version block cannot be read (a file without one has no names).
PreferencesFolderSource preferencesFolderNamesOf(const std::wstring& file);

}  // namespace tavrel
