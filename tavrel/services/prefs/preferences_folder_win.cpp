// On Windows the roaming folder is the user's RoamingAppData known folder, and the names are the
// CompanyName and ProductName of the running program's version block: the host program's, even
// though this code runs inside the application library that it loads.

#include "tavrel/services/prefs/preferences_folder_win.h"

#include <algorithm>
#include <string>
#include <vector>

// windows.h first: the other headers build on its types, so the formatter must not sort them.
#ifndef NOMINMAX
#define NOMINMAX
#endif
// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

namespace tavrel {

namespace {

// Longest path that a Windows file name can have, with long paths enabled.
constexpr DWORD kMaxLongPath = 32768;

std::u16string fromWide(const wchar_t* text, std::size_t length) { return std::u16string(text, text + length); }

std::u16string withForwardSlashes(std::u16string path) {
  std::replace(path.begin(), path.end(), u'\\', u'/');
  return path;
}

std::u16string roamingFolder() {
  PWSTR path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &path);
  std::u16string folder;
  if (SUCCEEDED(result) && path != nullptr) folder = withForwardSlashes(fromWide(path, wcslen(path)));
  CoTaskMemFree(path);  // owed even when the call fails
  return folder;
}

PreferencesFolderError systemError(const char* call, DWORD error) {
  return PreferencesFolderError(std::string(call) + " failed with error " + std::to_string(error));
}

std::wstring programFilePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
    if (length == 0) throw systemError("GetModuleFileNameW", GetLastError());
    if (length < size) return std::wstring(buffer.data(), length);
    // The name was cut to the buffer's size: try again with a larger one.
    if (size >= kMaxLongPath) throw systemError("GetModuleFileNameW", ERROR_INSUFFICIENT_BUFFER);
    buffer.resize(std::min<size_t>(buffer.size() * 2, kMaxLongPath));
  }
}

bool isMissingResource(DWORD error) {
  return error == ERROR_RESOURCE_DATA_NOT_FOUND || error == ERROR_RESOURCE_TYPE_NOT_FOUND ||
         error == ERROR_RESOURCE_NAME_NOT_FOUND || error == ERROR_RESOURCE_LANG_NOT_FOUND;
}

// The file's whole version block, or an empty one when the file has none.
std::vector<BYTE> versionBlock(const std::wstring& file) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) {
    const DWORD error = GetLastError();
    if (isMissingResource(error)) return {};
    throw systemError("GetFileVersionInfoSizeW", error);
  }
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data()))
    throw systemError("GetFileVersionInfoW", GetLastError());
  return block;
}

// One value of one string table, or an empty text when that table does not have it.
std::u16string tableValue(const std::vector<BYTE>& block, const wchar_t* table, const wchar_t* name) {
  const std::wstring query = std::wstring(L"\\StringFileInfo\\") + table + L"\\" + name;
  LPVOID value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || value == nullptr) return {};
  // The length is in characters; most resource compilers count the terminating zero in it.
  const auto* text = static_cast<const wchar_t*>(value);
  UINT size = 0;
  while (size < length && text[size] != L'\0') ++size;
  return fromWide(text, size);
}

// US English with the Windows Latin-1 code page first, then US English with Unicode.
std::u16string versionValue(const std::vector<BYTE>& block, const wchar_t* name) {
  if (block.empty()) return {};
  const std::u16string value = tableValue(block, L"040904e4", name);
  return value.empty() ? tableValue(block, L"040904b0", name) : value;
}

// The file's name without its folder and without its extension (the part from its last dot).
std::u16string baseName(const std::wstring& file) {
  const std::size_t slash = file.find_last_of(L"\\/");
  std::wstring name = slash == std::wstring::npos ? file : file.substr(slash + 1);
  const std::size_t dot = name.find_last_of(L'.');
  if (dot != std::wstring::npos) name.resize(dot);
  return fromWide(name.data(), name.size());
}

}  // namespace

PreferencesFolderSource preferencesFolderNamesOf(const std::wstring& file) {
  const std::vector<BYTE> block = versionBlock(file);
  PreferencesFolderSource source;
  source.companyName = versionValue(block, L"CompanyName");
  source.productName = versionValue(block, L"ProductName");
  source.programName = baseName(file);
  return source;
}

PreferencesFolderSource readPreferencesFolderSource() {
  const std::u16string roaming = roamingFolder();
  if (roaming.empty()) return {};
  PreferencesFolderSource source = preferencesFolderNamesOf(programFilePath());
  source.roamingFolder = roaming;
  return source;
}

}  // namespace tavrel
