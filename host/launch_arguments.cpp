/*
 * Converts the process command line into UTF-8 strings for the engine and can give the process a
 * console for its output. CollectLaunchArguments splits the wide command line and passes each
 * argument through WideToUtf8.
 */
#include "host/launch_arguments.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <iostream>
#include <memory>

#include "tavrel/embedding/tavrel_embedding.h"

namespace {

// The longest argument a command line can carry.
constexpr size_t kMaxArgumentUnits = 32767;

// CommandLineToArgvW returns one block that must be released with LocalFree, so this deleter frees
// it on every return path.
struct LocalFreeDeleter {
  void operator()(wchar_t** argv) const noexcept { ::LocalFree(argv); }
};

}  // namespace

void OpenDebugConsole() {
  // AllocConsole fails when the process already has a console, and the streams are then left as
  // they are.
  if (!::AllocConsole()) return;
  if (std::freopen("CONOUT$", "w", stdout) == nullptr) _dup2(_fileno(stdout), 1);
  if (std::freopen("CONOUT$", "w", stderr) == nullptr) _dup2(_fileno(stdout), 2);
  std::ios::sync_with_stdio();
  TavrelDesktopResyncOutputStreams();
}

std::vector<std::string> CollectLaunchArguments() {
  int argc = 0;
  std::unique_ptr<wchar_t*, LocalFreeDeleter> argv(::CommandLineToArgvW(::GetCommandLineW(), &argc));
  if (argv == nullptr) return {};
  std::vector<std::string> arguments;
  // The first element is the program path, which the engine does not get.
  for (int i = 1; i < argc; ++i) arguments.push_back(WideToUtf8(argv.get()[i]));
  return arguments;
}

std::string WideToUtf8(const wchar_t* utf16_string) {
  if (utf16_string == nullptr) return {};
  const int input_length = static_cast<int>(::wcsnlen(utf16_string, kMaxArgumentUnits));
  // A first call with no buffer only measures the UTF-8 size; WC_ERR_INVALID_CHARS makes an
  // unpaired surrogate fail with 0 instead of being replaced.
  const int target_length =
      ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16_string, input_length, nullptr, 0, nullptr, nullptr);
  if (target_length == 0) return {};
  // The length is passed explicitly, so no terminating null is written and the size is the byte
  // count: L"é" gives 2 bytes.
  std::string utf8_string(static_cast<size_t>(target_length), '\0');
  const int converted = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16_string, input_length,
                                              utf8_string.data(), target_length, nullptr, nullptr);
  if (converted == 0) return {};
  return utf8_string;
}
