#pragma once
// Where Chrome is installed on this operating system. Each platform has its own source file,
// chosen by the build; the data needs nothing of Qt, so the Windows one is also built and tried
// by the Windows host's tests.

#include <string_view>
#include <vector>

namespace orvessa {

struct ChromeInstallLocations {
  // The usual install paths, in the order they are tried.
  std::vector<std::u16string_view> fixedPaths;
  // An environment variable that names a per-user folder (empty: none), and the path of Chrome
  // below it.
  std::u16string_view userVariable;
  std::u16string_view userSuffix;
};

ChromeInstallLocations chromeInstallLocations();

}  // namespace orvessa
