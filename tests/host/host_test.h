#pragma once
// A small test harness for the Windows host's test programs, which run under Wine where Qt
// Test is not available. Each case prints "PASS <name>" or "FAIL <name>: <why>"; table rows are
// cases of their own. main() ends with RunAll().

#include <windows.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace host_test {

struct State {
  int passed = 0;
  int failed = 0;
  std::vector<std::string> errors;
  std::atomic<int> faults{0};
};

inline State& TheState() {
  static State state;
  return state;
}

// Wine, like 64-bit Windows, drops a fault raised inside a window procedure that the system
// called, and the program goes on as if the message had been answered. Faults in this
// program's own code are therefore counted as they are raised, so that the case fails.
inline LONG CALLBACK NoteOwnFault(EXCEPTION_POINTERS* info) {
  switch (info->ExceptionRecord->ExceptionCode) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_STACK_OVERFLOW: {
      HMODULE module = nullptr;
      if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCWSTR>(info->ExceptionRecord->ExceptionAddress), &module) &&
          module == ::GetModuleHandleW(nullptr)) {
        ++TheState().faults;
      }
      break;
    }
    default:
      break;
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

inline std::string Describe(const std::string& text) { return "\"" + text + "\""; }
inline std::string Describe(const char* text) { return Describe(std::string(text)); }
inline std::string Describe(const std::wstring& text) {
  std::ostringstream out;
  out << "L\"";
  for (wchar_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out << static_cast<char>(c);
    } else {
      char code[12];
      std::snprintf(code, sizeof(code), "\\u%04x", static_cast<unsigned>(c));
      out << code;
    }
  }
  out << "\"";
  return out.str();
}
inline std::string Describe(bool value) { return value ? "true" : "false"; }
template <typename T>
std::string Describe(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

inline void Fail(const char* file, int line, const std::string& what) {
  std::ostringstream out;
  const char* name = std::strrchr(file, '/');
  out << (name != nullptr ? name + 1 : file) << ":" << line << ": " << what;
  TheState().errors.push_back(out.str());
}

// Runs one case and reports it.
inline void Run(const std::string& name, const std::function<void()>& body) {
  static const bool watching = ::AddVectoredExceptionHandler(1, NoteOwnFault) != nullptr;
  State& state = TheState();
  state.errors.clear();
  const int faults_before = state.faults;
  body();
  if (!watching) state.errors.push_back("faults cannot be watched");
  if (state.faults != faults_before) state.errors.push_back("a fault in this program's own code");
  if (state.errors.empty()) {
    ++state.passed;
    std::printf("PASS %s\n", name.c_str());
  } else {
    ++state.failed;
    std::printf("FAIL %s:", name.c_str());
    for (const std::string& error : state.errors) std::printf(" [%s]", error.c_str());
    std::printf("\n");
  }
  std::fflush(stdout);
}

// Prints the closing line; the exit code tells whether every case passed.
inline int Finish(const char* program) {
  std::printf("%s: %d passed, %d failed\n", program, TheState().passed, TheState().failed);
  std::fflush(stdout);
  return TheState().failed == 0 ? 0 : 1;
}

// The folder of the running test program, with a trailing backslash.
inline std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

// Reads a whole file; empty when it is missing.
inline std::string ReadFile(const std::wstring& path) {
  std::string content;
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return content;
  char buffer[4096];
  DWORD read = 0;
  while (::ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) content.append(buffer, read);
  ::CloseHandle(file);
  return content;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

inline bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The position of the first line that starts with `prefix`, or -1.
inline int Find(const std::vector<std::string>& lines, const std::string& prefix, int from = 0) {
  for (int i = from; i < static_cast<int>(lines.size()); ++i) {
    if (StartsWith(lines[i], prefix)) return i;
  }
  return -1;
}

inline int Count(const std::vector<std::string>& lines, const std::string& prefix) {
  int count = 0;
  for (const std::string& line : lines) count += StartsWith(line, prefix) ? 1 : 0;
  return count;
}

// Sets or deletes (value < 0) the app mode value that the window frame follows.
inline void SetAppsUseLightTheme(long long value) {
  constexpr wchar_t kKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
  if (value < 0) {
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"AppsUseLightTheme");
    return;
  }
  const DWORD number = static_cast<DWORD>(value);
  ::RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"AppsUseLightTheme", REG_DWORD, &number, sizeof(number));
}

inline void SetAppsUseLightThemeText(const wchar_t* text) {
  ::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                    L"AppsUseLightTheme", REG_SZ, text, static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(wchar_t)));
}

}  // namespace host_test

#define HOST_CHECK(condition)                                                     \
  do {                                                                            \
    if (!(condition)) host_test::Fail(__FILE__, __LINE__, "failed: " #condition); \
  } while (0)

#define HOST_CHECK_EQ(actual, expected)                                                                              \
  do {                                                                                                               \
    const auto& host_actual_ = (actual);                                                                             \
    const auto& host_expected_ = (expected);                                                                         \
    if (!(host_actual_ == host_expected_)) {                                                                         \
      host_test::Fail(                                                                                               \
          __FILE__, __LINE__,                                                                                        \
          #actual " is " + host_test::Describe(host_actual_) + ", expected " + host_test::Describe(host_expected_)); \
    }                                                                                                                \
  } while (0)
