// The preferences folder on Windows, as the application library finds it: the roaming known
// folder, the names of the running program's version block and their fallbacks, and the rule
// that composes and limits the folder. Beside this program: Orvessa.exe and the libraries
// version_names_*.dll with other version blocks.

#include "tavrel/services/prefs/preferences_folder.h"

#include <windows.h>

#include <string>

#include "orvessa_settings.h"
#include "tavrel/services/prefs/preferences_folder_win.h"
#include "tests/host/host_test.h"

namespace {

// Copies each UTF-16 unit into a wchar_t one for one; on Windows wchar_t is 16 bits, so surrogate
// pairs pass through unchanged and Narrow16 reverses the copy exactly.
std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }
std::u16string Narrow16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

// Maps each byte to the wide unit of the same value; casting through unsigned char keeps bytes
// above 0x7F from sign-extending into large wchar_t values.
std::wstring Widen(const char* text) {
  std::wstring wide;
  for (const char* c = text; *c != 0; ++c) wide += static_cast<wchar_t>(static_cast<unsigned char>(*c));
  return wide;
}

// %APPDATA% as Windows sets it for the user, with "/" separators.
std::wstring AppData() {
  wchar_t buffer[MAX_PATH];
  const DWORD length = ::GetEnvironmentVariableW(L"APPDATA", buffer, MAX_PATH);
  // GetEnvironmentVariableW returns the length without the terminator when the value fits, 0 when
  // the variable is missing, and the needed size when MAX_PATH is too small; the last two cases
  // give an empty string, which the running-program case rejects.
  std::wstring folder(buffer, length < MAX_PATH ? length : 0);
  for (wchar_t& c : folder) {
    if (c == L'\\') c = L'/';
  }
  return folder;
}

void RunningProgram() {
  // The names asserted here come from this test program's own version block, and the roaming
  // folder must equal %APPDATA% and exist as a directory.
  host_test::Run("the running program: known roaming folder and its own version block", [] {
    const tavrel::PreferencesFolderSource source = tavrel::readPreferencesFolderSource();
    HOST_CHECK(!AppData().empty());
    HOST_CHECK_EQ(Wide(source.roamingFolder), AppData());
    HOST_CHECK(::GetFileAttributesW(Wide(source.roamingFolder).c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    HOST_CHECK_EQ(Wide(source.companyName), std::wstring(L"Acme Tools, Inc."));
    HOST_CHECK_EQ(Wide(source.productName), std::wstring(L"Ledger?"));
    HOST_CHECK_EQ(Wide(source.programName), std::wstring(L"preferences_folder_test"));
    // The expected path shows the cleaning rule at work: the company's trailing period is dropped
    // and the product's '?' becomes '_', each name making one folder level below the roaming
    // folder.
    HOST_CHECK_EQ(Wide(tavrel::preferencesFolderPath(source)), AppData() + L"/Acme Tools, Inc/Ledger_");
  });
}

void HostProgram() {
  host_test::Run("the host program's version block names the folder", [] {
    tavrel::PreferencesFolderSource source =
        tavrel::preferencesFolderNamesOf(host_test::ProgramFolder() + L"Orvessa.exe");
    HOST_CHECK_EQ(Wide(source.companyName), Widen(orvessa::settings::kCompanyName));
    HOST_CHECK_EQ(Wide(source.productName), std::wstring(L"Orvessa"));
    HOST_CHECK_EQ(Wide(source.programName), std::wstring(L"Orvessa"));
    // The roaming folder is set explicitly so the composed path is compared against %APPDATA%
    // whatever the returned source holds there.
    source.roamingFolder = Narrow16(AppData());
    // The expected company folder goes through the same cleaning function the path uses, so the
    // check holds whatever characters the settings' company name contains.
    const std::u16string company = tavrel::cleanPreferencesFolderName(Narrow16(Widen(orvessa::settings::kCompanyName)));
    HOST_CHECK_EQ(Wide(tavrel::preferencesFolderPath(source)), AppData() + L"/" + Wide(company) + L"/Orvessa");
  });
}

void OtherVersionBlocks() {
  struct Row {
    const char* name;
    const wchar_t* file;
    std::wstring company;
    std::wstring product;
    std::wstring folder;  // below the roaming folder
  };
  // The third library has no version block: both names come back empty and the folder is the
  // file's name without its extension, only one level deep.
  const Row rows[] = {
      {"only the Unicode table", L"version_names_unicode.dll", L"Acme", L"\u05e1\u05e4\u05e8\u05d9\u05dd",
       L"/Acme/\u05e1\u05e4\u05e8\u05d9\u05dd"},
      {"each name from the first table that has it", L"version_names_mixed.dll", L"Latin Co", L"Unicode Product",
       L"/Latin Co/Unicode Product"},
      {"no version block: the file's name", L"version_names_none.dll", L"", L"", L"/version_names_none"},
  };
  for (const Row& row : rows) {
    host_test::Run(std::string("version block: ") + row.name, [&] {
      tavrel::PreferencesFolderSource source = tavrel::preferencesFolderNamesOf(host_test::ProgramFolder() + row.file);
      HOST_CHECK_EQ(Wide(source.companyName), row.company);
      HOST_CHECK_EQ(Wide(source.productName), row.product);
      source.roamingFolder = Narrow16(AppData());
      HOST_CHECK_EQ(Wide(tavrel::preferencesFolderPath(source)), AppData() + row.folder);
    });
  }
  // The flag is set only by PreferencesFolderError, so a call that returns normally leaves it
  // false and fails the check.
  host_test::Run("version block: a file that is not there fails", [] {
    bool failed = false;
    try {
      tavrel::preferencesFolderNamesOf(host_test::ProgramFolder() + L"missing.dll");
    } catch (const tavrel::PreferencesFolderError&) {
      failed = true;
    }
    HOST_CHECK(failed);
  });
}

void PathLimit() {
  // The folder below the real roaming folder, its product name padded to a given total length of
  // the Windows path (backslashes; the rule counts UTF-16 units).
  for (const std::size_t length : {259u, 260u, 261u}) {
    host_test::Run("folder of " + std::to_string(length) + " characters", [length] {
      tavrel::PreferencesFolderSource source = tavrel::readPreferencesFolderSource();
      source.companyName = u"Acme \u05d0";
      // The two added units are the separators before the company and before the product; padding
      // the product with length - used units makes the whole path exactly length units. For
      // example, a 30-unit roaming folder and the 6-unit company give used 38, so the 260 case
      // adds 222 'p' units.
      const std::size_t used = source.roamingFolder.size() + source.companyName.size() + 2;
      HOST_CHECK(used < length);
      source.productName = std::u16string(length - used, u'p');
      std::wstring folder = Wide(tavrel::preferencesFolderPath(source));
      // Separators become backslashes so the string given to the limit rule is the Windows form of
      // the path.
      for (wchar_t& c : folder) {
        if (c == L'/') c = L'\\';
      }
      HOST_CHECK_EQ(folder.size(), length);
      // Paths of 259 and 260 units may be created; one of 261 units may not.
      HOST_CHECK_EQ(tavrel::mayCreatePreferencesFolder(Narrow16(folder)), length < 261);
    });
  }
}

}  // namespace

int main() {
  RunningProgram();
  HostProgram();
  OtherVersionBlocks();
  PathLimit();
  return host_test::Finish("preferences_folder_test");
}
