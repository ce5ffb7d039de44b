// On Windows the roaming folder is the user's RoamingAppData known folder, and the names are the
// CompanyName and ProductName of the running program's version block: the host program's, even
// though this code runs inside the application library that it loads.

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <string>
#include <vector>

#include "tavrel/services/prefs/preferences_error.h"
#include "tavrel/services/prefs/preferences_folder.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <knownfolders.h>
#include <shlobj.h>
#include <windows.h>

namespace tavrel {

namespace {

// Longest path that a Windows file name can have, with long paths enabled.
constexpr DWORD kMaxLongPath = 32768;

QString roamingFolder() {
  PWSTR path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &path);
  QString folder;
  if (SUCCEEDED(result) && path != nullptr) {
    folder = QDir::fromNativeSeparators(QString::fromWCharArray(path));
  }
  CoTaskMemFree(path);  // owed even when the call fails
  return folder;
}

QString systemError(const wchar_t* call, DWORD error) {
  return QStringLiteral("%1 failed with error %2").arg(QString::fromWCharArray(call)).arg(error);
}

std::wstring programFilePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
    if (length == 0) {
      throw PreferencesException(systemError(L"GetModuleFileNameW", GetLastError()));
    }
    if (length < size) return std::wstring(buffer.data(), length);
    // The name was cut to the buffer's size: try again with a larger one.
    if (size >= kMaxLongPath) {
      throw PreferencesException(systemError(L"GetModuleFileNameW", ERROR_INSUFFICIENT_BUFFER));
    }
    buffer.resize(std::min<size_t>(buffer.size() * 2, kMaxLongPath));
  }
}

bool isMissingResource(DWORD error) {
  return error == ERROR_RESOURCE_DATA_NOT_FOUND || error == ERROR_RESOURCE_TYPE_NOT_FOUND ||
         error == ERROR_RESOURCE_NAME_NOT_FOUND || error == ERROR_RESOURCE_LANG_NOT_FOUND;
}

// The program's whole version block, or an empty one when the program has none.
std::vector<BYTE> versionBlock(const std::wstring& program) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
  if (size == 0) {
    const DWORD error = GetLastError();
    if (isMissingResource(error)) return {};
    throw PreferencesException(systemError(L"GetFileVersionInfoSizeW", error));
  }
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(program.c_str(), 0, size, block.data())) {
    throw PreferencesException(systemError(L"GetFileVersionInfoW", GetLastError()));
  }
  return block;
}

// One value of one string table, or an empty text when that table does not have it.
QString tableValue(const std::vector<BYTE>& block, const wchar_t* table, const wchar_t* name) {
  const std::wstring query = std::wstring(L"\\StringFileInfo\\") + table + L"\\" + name;
  LPVOID value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || value == nullptr) return {};
  // The length is in characters; most resource compilers count the terminating zero in it.
  const auto* text = static_cast<const wchar_t*>(value);
  UINT size = 0;
  while (size < length && text[size] != L'\0') ++size;
  return QString::fromWCharArray(text, static_cast<qsizetype>(size));
}

// US English with the Windows Latin-1 code page first, then US English with Unicode.
QString versionValue(const std::vector<BYTE>& block, const wchar_t* name) {
  if (block.empty()) return {};
  const QString value = tableValue(block, L"040904e4", name);
  return value.isEmpty() ? tableValue(block, L"040904b0", name) : value;
}

}  // namespace

PreferencesFolderSource readPreferencesFolderSource() {
  PreferencesFolderSource source;
  source.roamingFolder = roamingFolder();
  if (source.roamingFolder.isEmpty()) return source;
  const std::wstring program = programFilePath();
  const std::vector<BYTE> block = versionBlock(program);
  source.companyName = versionValue(block, L"CompanyName");
  source.productName = versionValue(block, L"ProductName");
  source.programName = QFileInfo(QString::fromStdWString(program)).completeBaseName();
  return source;
}

}  // namespace tavrel
