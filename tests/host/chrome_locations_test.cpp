// Where the Google sign-in looks for Chrome on Windows, checked against the folders that Windows
// itself names: the fixed paths lie in Program Files and Program Files (x86), and the per-user
// location is an environment variable that names the user's local application data.

#include "app/google_auth_chrome.h"

// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include <string>

#include "tests/host/host_test.h"

namespace {

std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)) && path != nullptr) folder = path;
  ::CoTaskMemFree(path);
  return folder;
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(::towlower(c));
  return text;
}

// Windows compares paths without regard to case.
bool Below(const std::wstring& path, const std::wstring& folder) {
  return !folder.empty() && Lower(path).rfind(Lower(folder + L"\\"), 0) == 0;
}

const std::wstring kChrome = L"\\Google\\Chrome\\Application\\chrome.exe";

}  // namespace

int main() {
  const orvessa::ChromeInstallLocations locations = orvessa::chromeInstallLocations();

  host_test::Run("the fixed paths: Chrome in Program Files, then in Program Files (x86)", [&] {
    HOST_CHECK_EQ(locations.fixedPaths.size(), std::size_t(2));
    if (locations.fixedPaths.size() != 2) return;
    const std::wstring first = Wide(locations.fixedPaths[0]);
    const std::wstring second = Wide(locations.fixedPaths[1]);
    HOST_CHECK(Below(first, KnownFolder(FOLDERID_ProgramFiles)));
    HOST_CHECK(Below(second, KnownFolder(FOLDERID_ProgramFilesX86)));
    HOST_CHECK_EQ(first.substr(first.size() - kChrome.size()), kChrome);
    HOST_CHECK_EQ(second.substr(second.size() - kChrome.size()), kChrome);
  });

  host_test::Run("the per-user location: the user's local application data, then Chrome below it", [&] {
    wchar_t value[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableW(Wide(locations.userVariable).c_str(), value, MAX_PATH);
    HOST_CHECK(length > 0 && length < MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    HOST_CHECK_EQ(Lower(std::wstring(value, length)), Lower(KnownFolder(FOLDERID_LocalAppData)));
    HOST_CHECK_EQ(Wide(locations.userSuffix), kChrome);
  });

  return host_test::Finish("chrome_locations_test");
}
