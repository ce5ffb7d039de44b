// Starts the real Orvessa.exe beside the stand-in engine and reads back what it asked of the
// engine, how its window behaved, its exit code, and the resources in the built file.
//
//   host_launch_test --dpi <96|120|144> [--geometry-only]
// The DPI is the one the Wine prefix was set to before this run.

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "orvessa_settings.h"
#include "tests/host/host_test.h"

namespace {

using host_test::Count;
using host_test::Find;

constexpr wchar_t kClassName[] = L"TAVREL_RUNNER_WIN32_WINDOW";
// Upper bound for every wait in this file: log polling, process exit, the debugger's final wait
// and the WM_NULL round trip in Settle.
constexpr DWORD kTimeoutMs = 30000;

std::wstring Quote(const std::wstring& argument) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    // Backslashes are held back until the next character shows whether a quote follows them.
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out += c;
  }
  // The trailing run is doubled so the closing quote is not taken as escaped.
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

// State shared with MatchWindow through EnumWindows' LPARAM; found stays null when no window
// matches.
struct FindWindowSearch {
  DWORD process_id;
  HWND found;
};

// Returning FALSE stops EnumWindows at the first top-level window that belongs to the process and
// has the class; TRUE lets the search go on.
BOOL CALLBACK MatchWindow(HWND window, LPARAM lparam) {
  auto* search = reinterpret_cast<FindWindowSearch*>(lparam);
  DWORD process_id = 0;
  ::GetWindowThreadProcessId(window, &process_id);
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  if (process_id == search->process_id && std::wcscmp(name, kClassName) == 0) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// One run of the program, as the user starts it.
class HostRun {
 public:
  // With the defaults the run uses the program folder, passes no arguments, gives no show command
  // and adds no creation flags.
  struct Options {
    // Must end in a path separator, because the exe name is appended to it directly and it is also
    // the child's working directory; the temp folders in MissingFileCases end in a backslash for
    // this reason.
    std::wstring folder = host_test::ProgramFolder();
    std::vector<std::wstring> arguments;
    int show_command = -1;  // -1: the starter gives none
    DWORD creation_flags = 0;
  };

  explicit HostRun(const Options& options) {
    // Counter shared by every HostRun, so together with the process id each run gets its own log,
    // e.g. host_launch_1234_3.log for the third run.
    static int run = 0;
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    // Each run deletes any file left under this name by an earlier test process, so the log read
    // back holds only this run's lines.
    _logPath = std::wstring(temp) + L"host_launch_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
               std::to_wstring(++run) + L".log";
    ::DeleteFileW(_logPath.c_str());

    std::wstring command_line = Quote(options.folder + L"Orvessa.exe");
    for (const std::wstring& argument : options.arguments) command_line += L" " + Quote(argument);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // Only a non-negative show command sets STARTF_USESHOWWINDOW; otherwise the child gets no show
    // command from its starter.
    if (options.show_command >= 0) {
      startup.dwFlags = STARTF_USESHOWWINDOW;
      startup.wShowWindow = static_cast<WORD>(options.show_command);
    }
    ::SetEnvironmentVariableW(L"TAVREL_STANDIN_LOG", _logPath.c_str());
    // Decided before the start because every later wait depends on it: a process started under
    // either debug flag stops at each debug event until Wait answers it.
    _debugged = (options.creation_flags & (DEBUG_PROCESS | DEBUG_ONLY_THIS_PROCESS)) != 0;
    // The environment pointer is null, so the child inherits this process's environment, including
    // the log variable set just above; the variable is cleared right after so it does not stay set
    // here.
    _started = ::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, options.creation_flags, nullptr,
                                options.folder.c_str(), &startup, &_process) != 0;
    ::SetEnvironmentVariableW(L"TAVREL_STANDIN_LOG", nullptr);
    // A failed start is reported and _started stays false, so the destructor leaves the empty
    // handles alone.
    if (!_started) host_test::Fail(__FILE__, __LINE__, "CreateProcessW failed: " + std::to_string(::GetLastError()));
  }

  // A program still running when the test ends is killed with code 99, then waited on through
  // WaitForExit so that, under a debugger, its exit event is still answered before the handles are
  // closed.
  ~HostRun() {
    if (!_started) return;
    if (!_exited && ::WaitForSingleObject(_process.hProcess, 0) == WAIT_TIMEOUT) {
      ::TerminateProcess(_process.hProcess, 99);
      WaitForExit();
    }
    ::CloseHandle(_process.hThread);
    ::CloseHandle(_process.hProcess);
  }

  HostRun(const HostRun&) = delete;
  HostRun& operator=(const HostRun&) = delete;

  std::vector<std::string> Log() const { return host_test::Lines(host_test::ReadFile(_logPath)); }

  // Waits until the record has a line starting with `prefix`, or the program has ended.
  bool WaitForLog(const std::string& prefix) {
    // Polls in 20 ms steps for up to kTimeoutMs; each step goes through Wait, so debug events keep
    // being answered while the log is polled.
    const ULONGLONG deadline = ::GetTickCount64() + kTimeoutMs;
    while (::GetTickCount64() < deadline) {
      if (Find(Log(), prefix) >= 0) return true;
      // Once the program has ended the log gets one last read, since the line may have been
      // written just before exit, and the method returns without waiting out the deadline.
      if (Wait(20)) return Find(Log(), prefix) >= 0;
    }
    return false;
  }

  // Searched anew on each call; null when the window does not exist yet or no longer exists.
  HWND Window() const {
    FindWindowSearch search{_process.dwProcessId, nullptr};
    ::EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  // Lets the program's message loop run everything queued before now.
  void Settle() const {
    // SendMessageTimeoutW returns only after the program's window thread has handled this WM_NULL,
    // which it reaches after the messages already in its queue; the result is not needed.
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(Window(), WM_NULL, 0, 0, SMTO_BLOCK, kTimeoutMs, &ignored);
  }

  // The exit code, or 259 (still active) when the program did not end in time.
  DWORD WaitForExit() {
    // Wait runs before the deadline check on each pass, so a debugged program gets its events
    // answered on every pass.
    const ULONGLONG deadline = ::GetTickCount64() + kTimeoutMs;
    while (!Wait(20) && ::GetTickCount64() < deadline) {
    }
    // Stays STILL_ACTIVE if GetExitCodeProcess does not fill it in.
    DWORD code = STILL_ACTIVE;
    ::GetExitCodeProcess(_process.hProcess, &code);
    return code;
  }

  // Closes the window as the user does and returns the exit code.
  DWORD Close() {
    ::PostMessageW(Window(), WM_CLOSE, 0, 0);
    // The code is final only when Wait saw the end; otherwise STILL_ACTIVE comes back and the
    // callers' checks against 0 fail.
    return WaitForExit();
  }

  bool started() const { return _started; }

 private:
  // Waits up to `ms` for the program to end; true once it has. Under the debugger this is
  // also where its debug events are answered.
  bool Wait(DWORD ms) {
    // Once the end has been seen, later calls return at once without touching the handle or the
    // debug queue.
    if (_exited) return true;
    if (!_debugged) {
      _exited = ::WaitForSingleObject(_process.hProcess, ms) == WAIT_OBJECT_0;
      return _exited;
    }
    // Each call handles at most one debug event, so a call can return false while events are still
    // queued; every caller loops.
    DEBUG_EVENT event{};
    if (!::WaitForDebugEvent(&event, ms)) return false;
    DWORD status = DBG_CONTINUE;
    switch (event.dwDebugEventCode) {
      case CREATE_PROCESS_DEBUG_EVENT:
        // The debugger receives file handles for the image and for each loaded library, and must
        // close them itself.
        if (event.u.CreateProcessInfo.hFile != nullptr) ::CloseHandle(event.u.CreateProcessInfo.hFile);
        break;
      case LOAD_DLL_DEBUG_EVENT:
        if (event.u.LoadDll.hFile != nullptr) ::CloseHandle(event.u.LoadDll.hFile);
        break;
      case EXCEPTION_DEBUG_EVENT:
        // Breakpoints, such as the one raised at the program's start, are continued as handled;
        // any other exception goes back to the program unhandled so its own handlers run.
        if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) status = DBG_EXCEPTION_NOT_HANDLED;
        break;
      case EXIT_PROCESS_DEBUG_EVENT:
        _exited = true;
        break;
      default:
        break;
    }
    ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    // After the exit event is continued, the process handle is waited on so WaitForExit reads the
    // final exit code.
    if (_exited) ::WaitForSingleObject(_process.hProcess, kTimeoutMs);
    return _exited;
  }

  std::wstring _logPath;
  // Filled by CreateProcessW; its two handles are closed only by the destructor.
  PROCESS_INFORMATION _process{};
  bool _started = false;
  bool _debugged = false;
  // Set by Wait on either path and never cleared.
  bool _exited = false;
};

// Reads the integer starting after the field-th space, where field 0 is the start of the line. For
// "toplevel_create 10 10 1280 720", field 3 skips three spaces and atoi reads 1280, stopping at
// the next space.
int Number(const std::string& line, int field) {
  size_t position = 0;
  for (int i = 0; i < field; ++i) position = line.find(' ', position) + 1;
  return std::atoi(line.c_str() + position);
}

// The bytes that the stand-in engine records in hexadecimal ("-" for none).
std::string BytesOf(const std::string& hex) {
  std::string bytes;
  if (hex == "-") return bytes;
  // Two hex digits make one byte, so "c3bc" gives 0xC3 0xBC; an odd last digit is dropped.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

void GeometryCase(int dpi) {
  struct Expected {
    int dpi, x, y, width, height;
  };
  // Each row is the 96 dpi rectangle scaled by dpi/96 with the fraction dropped: at 120 dpi, 10 ×
  // 1.25 = 12.5 gives 12 and 1280 × 1.25 gives 1600.
  const Expected table[] = {{96, 10, 10, 1280, 720}, {120, 12, 12, 1600, 900}, {144, 15, 15, 1920, 1080}};
  const Expected* expected = nullptr;
  // Picks the row for this dpi; with no match, expected stays null and the case reports it inside
  // Run.
  for (const Expected& row : table) expected = row.dpi == dpi ? &row : expected;
  host_test::Run("window geometry at " + std::to_string(dpi) + " dpi", [&] {
    if (expected == nullptr) {
      host_test::Fail(__FILE__, __LINE__, "no expectation for this dpi");
      return;
    }
    HostRun host({});
    HOST_CHECK(host.WaitForLog("after_callback"));
    const std::vector<std::string> log = host.Log();
    HOST_CHECK(Find(log, "dpi " + std::to_string(dpi)) >= 0);
    // The create line carries x, y, width and height in fields 1 to 4, and the class line must
    // follow it directly.
    const int create = Find(log, "toplevel_create ");
    HOST_CHECK(create >= 0);
    if (create < 0) return;
    HOST_CHECK_EQ(Number(log[create], 1), expected->x);
    HOST_CHECK_EQ(Number(log[create], 2), expected->y);
    HOST_CHECK_EQ(Number(log[create], 3), expected->width);
    HOST_CHECK_EQ(Number(log[create], 4), expected->height);
    // The window class: redraw on resize, the program's icon, the arrow, no background brush.
    HOST_CHECK_EQ(log[create + 1], std::string("toplevel_class style=3 icon101=1 arrow=1 brush=0 extra=0,0"));
    // The real window's outer rectangle must equal the requested one, so the logged size is the
    // frame, not the client area.
    RECT frame{};
    ::GetWindowRect(host.Window(), &frame);
    HOST_CHECK_EQ(frame.left, expected->x);
    HOST_CHECK_EQ(frame.top, expected->y);
    HOST_CHECK_EQ(frame.right - frame.left, expected->width);
    HOST_CHECK_EQ(frame.bottom - frame.top, expected->height);
    // The engine's view was made at the client size.
    RECT client{};
    ::GetClientRect(host.Window(), &client);
    const int view = Find(log, "view_controller_create ");
    HOST_CHECK(view >= 0);
    if (view >= 0) {
      // The client rectangle starts at 0,0, so its right and bottom are the client width and
      // height.
      HOST_CHECK_EQ(Number(log[view], 1), static_cast<int>(client.right));
      HOST_CHECK_EQ(Number(log[view], 2), static_cast<int>(client.bottom));
    }
    HOST_CHECK_EQ(host.Close(), 0ul);
  });
}

void ShownOnceCases() {
  // Three starters: none, minimized and maximized; every one must still end in a visible window
  // that is neither minimized nor maximized and has normal placement.
  const std::vector<std::pair<const char*, int>> rows = {
      {"no show command", -1}, {"SW_SHOWMINIMIZED", SW_SHOWMINIMIZED}, {"SW_SHOWMAXIMIZED", SW_SHOWMAXIMIZED}};
  for (const auto& [name, show_command] : rows) {
    host_test::Run(std::string("hidden until the first frame, then shown normal once (") + name + ")",
                   [&, show_command = show_command] {
                     HostRun::Options options;
                     options.show_command = show_command;
                     HostRun host(options);
                     HOST_CHECK(host.WaitForLog("after_callback"));
                     // Lets the messages queued by showing the window run before the log and
                     // placement are read.
                     host.Settle();
                     const std::vector<std::string> log = host.Log();
                     const int create = Find(log, "toplevel_create ");
                     HOST_CHECK(create >= 0 && log[create].find("style=00cf0000") != std::string::npos);
                     // The first frame must come while the window is still hidden.
                     const int first_frame = Find(log, "frame 1 visible_before=0");
                     HOST_CHECK(first_frame >= 0);
                     const int shown = Find(log, "toplevel_show 1");
                     HOST_CHECK(shown > first_frame);
                     // Each of the two logged show kinds appears exactly once, after that first
                     // frame, so the starter's show command never causes a second show.
                     HOST_CHECK_EQ(Count(log, "toplevel_show"), 1);
                     HOST_CHECK_EQ(Count(log, "show_window"), 1);
                     HOST_CHECK(Find(log, "show_window 1") > first_frame);
                     HOST_CHECK(Find(log, "after_callback visible=1 iconic=0 show_cmd=1") >= 0);
                     HWND window = host.Window();
                     WINDOWPLACEMENT placement{};
                     placement.length = sizeof(placement);
                     ::GetWindowPlacement(window, &placement);
                     HOST_CHECK(::IsWindowVisible(window));
                     HOST_CHECK(!::IsIconic(window));
                     HOST_CHECK(!::IsZoomed(window));
                     HOST_CHECK_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
                     HOST_CHECK_EQ(host.Close(), 0ul);
                   });
  }
}

void ArgumentCases() {
  struct Row {
    const char* name;
    std::vector<std::wstring> arguments;
    std::vector<std::string> expected;
  };
  // Expected values are the UTF-8 bytes the engine must receive for each wide argument. The rows
  // cover order, empty arguments, the quote and backslash that Quote must escape, characters
  // outside ASCII, a surrogate pair that becomes four bytes, and a lone surrogate that must arrive
  // as an empty argument.
  const std::vector<Row> rows = {
      {"none", {}, {}},
      {"in order, empty kept",
       {L"first", L"", L"third word", L"quote\"inside", L"trailing\\", L""},
       {"first", "", "third word", "quote\"inside", "trailing\\", ""}},
      {"non-ASCII",
       {L"Z\u00fcrich", L"\u0645\u0631\u062d\u0628\u0627", std::wstring{0xD83D, 0xDE00}},
       {"Z\xC3\xBCrich", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", "\xF0\x9F\x98\x80"}},
      {"lone surrogate becomes empty",
       {L"before", std::wstring(L"a") + wchar_t(0xD800), L"after"},
       {"before", "", "after"}},
  };
  for (const Row& row : rows) {
    host_test::Run(std::string("launch arguments reach the engine (") + row.name + ")", [&] {
      HostRun::Options options;
      options.arguments = row.arguments;
      HostRun host(options);
      HOST_CHECK(host.WaitForLog("after_callback"));
      const std::vector<std::string> log = host.Log();
      const int create = Find(log, "engine_create ");
      HOST_CHECK(create >= 0);
      if (create < 0) return;
      // argc must equal the count of expected arguments, so the executable's own path is not among
      // them.
      HOST_CHECK(log[create].find("assets=data\\tavrel_assets icu=data\\icudtl.dat app=data\\app.so entry=- argc=" +
                                  std::to_string(row.expected.size())) != std::string::npos);
      for (size_t i = 0; i < row.expected.size(); ++i) {
        const int line = Find(log, "arg " + std::to_string(i) + " ");
        // Argument lines follow engine_create directly and in order: argument i sits i+1 lines
        // below it.
        HOST_CHECK(line == create + 1 + static_cast<int>(i));
        if (line < 0) continue;
        // Field 2 is the byte length and the last field the bytes in hex; an empty argument logs
        // length 0 and "-".
        HOST_CHECK_EQ(Number(log[line], 2), static_cast<int>(row.expected[i].size()));
        HOST_CHECK(BytesOf(log[line].substr(log[line].rfind(' ') + 1)) == row.expected[i]);
      }
      HOST_CHECK_EQ(host.Close(), 0ul);
    });
  }
}

void ExtensionOrderCase() {
  host_test::Run("five extensions registered in order, before embedding and the first frame", [] {
    HostRun host({});
    HOST_CHECK(host.WaitForLog("after_callback"));
    const std::vector<std::string> log = host.Log();
    // The five names in the order the program must ask for and register them.
    const char* names[] = {"CloudDatabaseExtension", "FilePickerExtension", "CloudAuthExtension", "CloudCoreExtension",
                           "LinkOpenerExtension"};
    // The first request must come after the view controller exists; each later one after the
    // previous registration.
    int previous = Find(log, "view_controller_create ");
    HOST_CHECK(previous >= 0);
    for (const char* name : names) {
      const int asked = Find(log, std::string("registrar ") + name);
      const int registered = Find(log, std::string("register ") + name + " registrar=" + name + " ");
      HOST_CHECK(asked > previous);
      // Each registration must be the very next line after its request and name the same
      // registrar.
      HOST_CHECK_EQ(registered, asked + 1);
      previous = registered;
    }
    // "register " is not part of "registrar ", so only the registration lines are counted.
    HOST_CHECK_EQ(Count(log, "register "), 5);
    // The rest of start-up must follow the last registration in this order: embedding under the
    // window, the next-frame callback, the forced redraw, then the first frame.
    const int embedded = Find(log, "view_focus parent=TAVREL_RUNNER_WIN32_WINDOW");
    HOST_CHECK(embedded > previous);
    HOST_CHECK(Find(log, "set_next_frame_callback") > embedded);
    HOST_CHECK(Find(log, "force_redraw") > Find(log, "set_next_frame_callback"));
    HOST_CHECK(Find(log, "frame 1") > Find(log, "force_redraw"));
    HOST_CHECK_EQ(host.Close(), 0ul);
  });
}

void CloseCase() {
  host_test::Run("closing the window stops the engine first and exits with 0", [] {
    HostRun host({});
    HOST_CHECK(host.WaitForLog("after_callback"));
    HOST_CHECK_EQ(host.Close(), 0ul);
    // Close has already waited for the exit, so the log is complete when it is read.
    const std::vector<std::string> log = host.Log();
    const int destroy = Find(log, "toplevel_message 0002");
    HOST_CHECK(Find(log, "toplevel_message 0010") >= 0);
    HOST_CHECK(destroy >= 0 && destroy < Find(log, "view_controller_destroy"));
    HOST_CHECK_EQ(Count(log, "toplevel_message 0082"), 0);
    // COM is up, as a single-threaded apartment, from before the engine starts until after it
    // has stopped.
    HOST_CHECK(Find(log, "com sta") > Find(log, "engine_create"));
    // The destroy line records the apartment still in force when the view controller goes away.
    HOST_CHECK(Find(log, "view_controller_destroy com=sta") >= 0);
  });
}

// This program's own console decides what the program under test finds, so each case sets it:
// none for the debugger case, a fresh one for the console case. (Run by the test script, its
// output goes to a pipe, not to a console.)
void ConsoleCases() {
  // FreeConsole first so this process has none to pass on; DETACHED_PROCESS also keeps the child
  // from getting one, and the debug flag makes every wait in HostRun answer the child's debug
  // events.
  host_test::Run("under a debugger without a console: a console of its own", [] {
    ::FreeConsole();
    HostRun::Options options;
    options.creation_flags = DEBUG_ONLY_THIS_PROCESS | DETACHED_PROCESS;
    HostRun host(options);
    HOST_CHECK(host.WaitForLog("after_callback"));
    const std::vector<std::string> log = host.Log();
    const int resync = Find(log, "resync_output_streams");
    // The output streams must be bound to the new console before the engine is made.
    HOST_CHECK(resync >= 0 && resync < Find(log, "engine_create"));
    if (resync >= 0) HOST_CHECK_EQ(log[resync], "resync_output_streams stdout=console stderr=console console=1");
    HOST_CHECK_EQ(host.Close(), 0ul);
  });
  host_test::Run("no console and no debugger: opens none", [] {
    ::FreeConsole();
    HostRun::Options options;
    options.creation_flags = DETACHED_PROCESS;
    HostRun host(options);
    HOST_CHECK(host.WaitForLog("after_callback"));
    const std::vector<std::string> log = host.Log();
    HOST_CHECK_EQ(Count(log, "resync_output_streams"), 0);
    // With no console, the child logs no console window and a code page of 0.
    HOST_CHECK(Find(log, "console window=0 cp=0 ") >= 0);
    HOST_CHECK_EQ(host.Close(), 0ul);
  });
  // Wine, unlike Windows, also hands its console to a GUI program that does not attach, so
  // this case shows only that no second console is opened.
  host_test::Run("started from a console: attaches to it, opens none", [] {
    ::FreeConsole();
    // The fresh console stays with this process for the cases that follow.
    HOST_CHECK(::AllocConsole());
    HostRun host({});
    HOST_CHECK(host.WaitForLog("after_callback"));
    const std::vector<std::string> log = host.Log();
    // A code page other than 0 shows the child found a console.
    const int console = Find(log, "console ");
    HOST_CHECK(console >= 0 && log[console].find(" cp=0 ") == std::string::npos);
    HOST_CHECK_EQ(Count(log, "resync_output_streams"), 0);
    HOST_CHECK_EQ(host.Close(), 0ul);
  });
}

void MissingFileCases() {
  struct Row {
    const char* name;
    const wchar_t* left_out;  // null: the "data" folder
  };
  const std::vector<Row> rows = {{"data folder", nullptr},
                                 {"file picker library", L"file_picker_extension.dll"},
                                 {"link opener library", L"link_opener_extension.dll"},
                                 {"engine library", L"tavrel_engine.dll"}};
  // Captured by reference and raised by each case, so every case gets its own numbered temp
  // folder.
  int folder_number = 0;
  for (const Row& row : rows) {
    host_test::Run(std::string("missing ") + row.name, [&] {
      wchar_t temp[MAX_PATH];
      ::GetTempPathW(MAX_PATH, temp);
      const std::wstring folder = std::wstring(temp) + L"orvessa-missing-" + std::to_wstring(++folder_number) + L"\\";
      ::CreateDirectoryW(folder.c_str(), nullptr);
      for (const wchar_t* file :
           {L"Orvessa.exe", L"tavrel_engine.dll", L"file_picker_extension.dll", L"link_opener_extension.dll"}) {
        // Every file but the one left out is copied; overwriting is allowed, so a folder kept from
        // an earlier run is refreshed.
        if (row.left_out != nullptr && std::wcscmp(file, row.left_out) == 0) continue;
        HOST_CHECK(::CopyFileW((host_test::ProgramFolder() + file).c_str(), (folder + file).c_str(), FALSE));
      }
      // Only the library rows get a data folder with app.so, so each of them lacks just its
      // library; the null row has no data folder at all.
      if (row.left_out != nullptr) {
        const std::wstring data = folder + L"data";
        ::CreateDirectoryW(data.c_str(), nullptr);
        HOST_CHECK(
            ::CopyFileW((host_test::ProgramFolder() + L"data\\app.so").c_str(), (data + L"\\app.so").c_str(), FALSE));
      }
      HostRun::Options options;
      options.folder = folder;
      HostRun host(options);
      // The program must end by itself; WaitForExit gives STILL_ACTIVE if it is still running
      // after kTimeoutMs, and the destructor then kills it.
      const DWORD code = host.WaitForExit();
      const std::vector<std::string> log = host.Log();
      if (row.left_out == nullptr) {
        // The view controller cannot be made: exit code 1, and the window was never shown.
        HOST_CHECK_EQ(code, 1ul);
        HOST_CHECK(Find(log, "toplevel_create ") >= 0);
        HOST_CHECK(Find(log, "view_controller_create_failed") >= 0);
        HOST_CHECK_EQ(Count(log, "toplevel_show"), 0);
        HOST_CHECK_EQ(Count(log, "frame "), 0);
        HOST_CHECK_EQ(Count(log, "registrar "), 0);
      } else {
        // A library imported at load time: the process stops before the entry routine runs.
        HOST_CHECK(code != 0 && code != 1 && code != STILL_ACTIVE);
        // The log file was deleted before the start, so an empty log means nothing in the process
        // wrote to it.
        HOST_CHECK(log.empty());
      }
    });
  }
}

void ThemeCase() {
  host_test::Run("dark frame from the app mode, again on a colorization change", [] {
    // The two lines differ only in the value field, 1 for the dark frame and 0 for the light one.
    const std::string dark = "dwm_attribute TAVREL_RUNNER_WIN32_WINDOW 20 1 4";
    const std::string light = "dwm_attribute TAVREL_RUNNER_WIN32_WINDOW 20 0 4";
    // 0 asks for the dark app mode before the program starts.
    host_test::SetAppsUseLightTheme(0);
    HostRun host({});
    HOST_CHECK(host.WaitForLog("after_callback"));
    std::vector<std::string> log = host.Log();
    HOST_CHECK_EQ(Count(log, "dwm_attribute"), 1);
    // Set on the new window, before the engine starts.
    HOST_CHECK(Find(log, dark) >= 0 && Find(log, dark) < Find(log, "engine_create"));

    host_test::SetAppsUseLightTheme(1);
    ::SendMessageW(host.Window(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    log = host.Log();
    HOST_CHECK_EQ(Count(log, "dwm_attribute"), 2);
    HOST_CHECK(!log.empty() && Find(log, light) > Find(log, dark));

    // With -1 set, the same message writes no attribute line, so the count stays at two.
    host_test::SetAppsUseLightTheme(-1);
    ::SendMessageW(host.Window(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    HOST_CHECK_EQ(Count(host.Log(), "dwm_attribute"), 2);
    HOST_CHECK_EQ(host.Close(), 0ul);
  });
}

// --- Resources of the built file ------------------------------------------------------------

constexpr WORD kUsEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// Looks only for the US English entry and returns an empty string when it is absent; the bytes are
// copied, so they outlive the module.
std::string ResourceBytes(HMODULE module, LPCWSTR type, LPCWSTR name) {
  HRSRC found = ::FindResourceExW(module, type, name, kUsEnglish);
  if (found == nullptr) return {};
  const void* data = ::LockResource(::LoadResource(module, found));
  return std::string(static_cast<const char*>(data), ::SizeofResource(module, found));
}

// One parsed node: value holds the raw value bytes and children the nested nodes in block order.
struct VersionNode {
  std::wstring key;
  // 1 marks text, whose value length counts UTF-16 units rather than bytes.
  WORD type = 0;
  std::string value;
  std::vector<VersionNode> children;

  // Reads value as UTF-16 and drops trailing nulls, so a stored "ab\0" compares equal to "ab".
  std::wstring Text() const {
    std::wstring text(reinterpret_cast<const wchar_t*>(value.data()), value.size() / 2);
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
  }
};

// Rounds up to a multiple of 4: 38 gives 40, 40 stays 40.
size_t Align(size_t offset) { return (offset + 3) & ~size_t{3}; }

// One node of a version block: length, value length, type, key, value, children.
VersionNode ParseVersionNode(const std::string& block, size_t offset, size_t* next) {
  VersionNode node;
  // Returns 0 for any read past the end, so a truncated block ends the key loop instead of reading
  // out of range.
  auto word = [&](size_t at) { return at + 2 <= block.size() ? *reinterpret_cast<const WORD*>(&block[at]) : WORD{0}; };
  const size_t length = word(offset);
  const size_t value_length = word(offset + 2);
  node.type = word(offset + 4);
  // The key starts after the three header words.
  size_t position = offset + 6;
  while (position + 2 <= block.size() && word(position) != 0) {
    node.key += static_cast<wchar_t>(word(position));
    position += 2;
  }
  // Skips the key's terminating zero, then pads. For the root key VS_VERSION_INFO (15 units) the
  // key ends at 36, the terminator at 38, and the value starts at 40; its 52 bytes of fixed info
  // end at 92, already aligned.
  position = Align(position + 2);
  // Text values count UTF-16 units, two bytes each.
  const size_t value_bytes = node.type == 1 ? value_length * 2 : value_length;
  node.value = block.substr(position, value_bytes);
  position = Align(position + value_bytes);
  // Children stop at this node's declared length, capped to the block's size.
  const size_t end = std::min(block.size(), offset + length);
  while (length > 0 && position < end) {
    size_t child_end = 0;
    node.children.push_back(ParseVersionNode(block, position, &child_end));
    // A child that does not move past its own start ends the loop, so a bad length cannot keep it
    // running.
    if (child_end <= position) break;
    position = Align(child_end);
  }
  *next = offset + (length > 0 ? length : block.size());
  return node;
}

// Each byte becomes one UTF-16 unit of the same value, which gives the right text for ASCII; a
// multi-byte UTF-8 character would become several units.
std::wstring Widen(const char* text) {
  std::wstring wide;
  for (const char* c = text; *c != 0; ++c) wide += static_cast<wchar_t>(static_cast<unsigned char>(*c));
  return wide;
}

// The manifest without comments and without white space between elements.
std::string CanonicalXml(const std::string& xml) {
  std::string bare;
  for (size_t i = 0; i < xml.size();) {
    // A comment is cut up to and including "-->"; with no closing "-->" the rest of the text is
    // dropped.
    if (xml.compare(i, 4, "<!--") == 0) {
      const size_t end = xml.find("-->", i);
      i = end == std::string::npos ? xml.size() : end + 3;
    } else {
      bare += xml[i++];
    }
  }
  std::string out;
  for (size_t i = 0; i < bare.size(); ++i) {
    out += bare[i];
    // After each '>', white space is skipped only when a '<' or the end follows, so ">\n  <b"
    // becomes "><b" while "> x <" keeps its spaces.
    if (bare[i] != '>') continue;
    size_t next = i + 1;
    while (next < bare.size() && std::isspace(static_cast<unsigned char>(bare[next]))) ++next;
    if (next == bare.size() || bare[next] == '<') i = next - 1;
  }
  return out;
}

// Adds one per resource name; TRUE continues the enumeration.
BOOL CALLBACK CountName(HMODULE, LPCWSTR, LPWSTR, LONG_PTR count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

void ResourceCases() {
  const std::wstring path = host_test::ProgramFolder() + L"Orvessa.exe";
  // Loaded as a data file and image resource, so the resources can be read without running the
  // program's code; the module is freed at the end.
  HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);

  host_test::Run("version block", [&] {
    const std::string block = ResourceBytes(module, RT_VERSION, MAKEINTRESOURCEW(VS_VERSION_INFO));
    HOST_CHECK(!block.empty());
    if (block.empty()) return;
    size_t end = 0;
    const VersionNode root = ParseVersionNode(block, 0, &end);
    HOST_CHECK_EQ(root.key, std::wstring(L"VS_VERSION_INFO"));
    HOST_CHECK_EQ(root.value.size(), sizeof(VS_FIXEDFILEINFO));
    // Copied out with memcpy, since bytes inside a std::string need not be aligned for the
    // structure.
    if (root.value.size() == sizeof(VS_FIXEDFILEINFO)) {
      VS_FIXEDFILEINFO fixed;
      std::memcpy(&fixed, root.value.data(), sizeof(fixed));
      HOST_CHECK_EQ(fixed.dwSignature, 0xFEEF04BDul);
      HOST_CHECK_EQ(fixed.dwFileVersionMS, 0x00010000ul);
      HOST_CHECK_EQ(fixed.dwFileVersionLS, 0x00180019ul);
      HOST_CHECK_EQ(fixed.dwProductVersionMS, 0x00010000ul);
      HOST_CHECK_EQ(fixed.dwProductVersionLS, 0x00180019ul);
      HOST_CHECK_EQ(fixed.dwFileFlagsMask, 0x3Ful);
      HOST_CHECK_EQ(fixed.dwFileFlags, 0ul);
      HOST_CHECK_EQ(fixed.dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
      HOST_CHECK_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_APP));
      HOST_CHECK_EQ(fixed.dwFileSubtype, 0ul);
      HOST_CHECK_EQ(fixed.dwFileDateMS, 0ul);
      HOST_CHECK_EQ(fixed.dwFileDateLS, 0ul);
    }
    // Children are checked in order: the string table first, then the translation list.
    HOST_CHECK_EQ(root.children.size(), 2u);
    if (root.children.size() != 2) return;
    const VersionNode& strings = root.children[0];
    HOST_CHECK_EQ(strings.key, std::wstring(L"StringFileInfo"));
    HOST_CHECK_EQ(strings.children.size(), 1u);
    if (strings.children.size() == 1) {
      const VersionNode& table = strings.children[0];
      HOST_CHECK_EQ(table.key, std::wstring(L"040904e4"));
      const std::vector<std::pair<std::wstring, std::wstring>> expected = {
          {L"CompanyName", Widen(orvessa::settings::kCompanyName)},
          {L"FileDescription", L"Orvessa"},
          {L"FileVersion", L"1.0.24+25"},
          {L"InternalName", L"Orvessa"},
          {L"LegalCopyright", Widen(orvessa::settings::kLegalCopyright)},
          {L"OriginalFilename", L"Orvessa.exe"},
          {L"ProductName", L"Orvessa"},
          {L"ProductVersion", L"1.0.24+25"},
      };
      HOST_CHECK_EQ(table.children.size(), expected.size());
      // Bounded by the smaller size, so a count mismatch, already reported, does not read past
      // either list.
      for (size_t i = 0; i < std::min(expected.size(), table.children.size()); ++i) {
        HOST_CHECK_EQ(table.children[i].key, expected[i].first);
        HOST_CHECK_EQ(table.children[i].Text(), expected[i].second);
        HOST_CHECK_EQ(table.children[i].type, 1);
      }
      // The preferences folder is named from these two; the Linux runner uses the same settings.
      HOST_CHECK_EQ(Widen(orvessa::settings::kProductName), std::wstring(L"Orvessa"));
    }
    const VersionNode& variables = root.children[1];
    HOST_CHECK_EQ(variables.key, std::wstring(L"VarFileInfo"));
    HOST_CHECK_EQ(variables.children.size(), 1u);
    if (variables.children.size() == 1) {
      HOST_CHECK_EQ(variables.children[0].key, std::wstring(L"Translation"));
      HOST_CHECK_EQ(variables.children[0].value, std::string("\x09\x04\xe4\x04", 4));
    }
    // What the application's preferences store reads.
    DWORD ignored = 0;
    // Sized by GetFileVersionInfoSizeW; the query path names the same string table checked above,
    // read this time through the system's version API.
    std::string copy(::GetFileVersionInfoSizeW(path.c_str(), &ignored), '\0');
    HOST_CHECK(::GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(copy.size()), copy.data()));
    wchar_t* company = nullptr;
    UINT company_length = 0;
    HOST_CHECK(::VerQueryValueW(copy.data(), L"\\StringFileInfo\\040904e4\\CompanyName",
                                reinterpret_cast<void**>(&company), &company_length));
    if (company != nullptr) HOST_CHECK_EQ(std::wstring(company), Widen(orvessa::settings::kCompanyName));
  });

  host_test::Run("manifest", [&] {
    int manifests = 0;
    ::EnumResourceNamesW(module, RT_MANIFEST, CountName, reinterpret_cast<LONG_PTR>(&manifests));
    // Exactly one manifest must exist, and it is read under id 1.
    HOST_CHECK_EQ(manifests, 1);
    const std::string manifest = ResourceBytes(module, RT_MANIFEST, MAKEINTRESOURCEW(1));
    // Compared after CanonicalXml, so comments and layout in the manifest source do not matter.
    HOST_CHECK_EQ(CanonicalXml(manifest),
                  std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                              "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">"
                              "<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\"><security><requestedPrivileges>"
                              "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"
                              "</requestedPrivileges></security></trustInfo>"
                              "<application xmlns=\"urn:schemas-microsoft-com:asm.v3\"><windowsSettings>"
                              "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
                              "PerMonitorV2</dpiAwareness></windowsSettings></application>"
                              "<compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\"><application>"
                              "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"
                              "</application></compatibility></assembly>"));
  });

  host_test::Run("icon group 101", [&] {
    const std::string group = ResourceBytes(module, RT_GROUP_ICON, MAKEINTRESOURCEW(101));
    // The group needs at least its 6-byte header, whose third word at offset 4 is the image count.
    HOST_CHECK(group.size() >= 6);
    if (group.size() < 6) return;
    const auto word = [&](size_t at) { return *reinterpret_cast<const WORD*>(&group[at]); };
    const size_t count = word(4);
    HOST_CHECK_EQ(count, 10u);
    // Each directory entry is 14 bytes, so ten images take 6 + 140 = 146 bytes.
    HOST_CHECK_EQ(group.size(), 6 + 14 * count);
    std::vector<std::tuple<int, int>> images;
    for (size_t i = 0; i < count && 6 + 14 * (i + 1) <= group.size(); ++i) {
      const size_t entry = 6 + 14 * i;
      // A width byte of 0 stands for 256 pixels.
      const int size = static_cast<unsigned char>(group[entry]) == 0 ? 256 : static_cast<unsigned char>(group[entry]);
      // The bit count is at entry offset 6 and the image's resource id at offset 12.
      const int bits = word(entry + 6);
      images.emplace_back(size, bits);
      const std::string image = ResourceBytes(module, RT_ICON, MAKEINTRESOURCEW(word(entry + 12)));
      if (size == 256) {
        // The 256-pixel image must be stored as PNG, checked by the PNG file signature.
        HOST_CHECK(image.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0);
      } else {
        // The others are bitmaps: a 40-byte header whose height is twice the width, covering both
        // the color image and the mask.
        BITMAPINFOHEADER header{};
        // Copies at most the header's size, so a short or absent image leaves the rest zero and
        // the checks fail instead of reading past it.
        std::memcpy(&header, image.data(), std::min(image.size(), sizeof(header)));
        HOST_CHECK_EQ(header.biSize, 40ul);
        HOST_CHECK_EQ(header.biWidth, size);
        HOST_CHECK_EQ(header.biHeight, 2 * size);
        HOST_CHECK_EQ(header.biBitCount, bits);
      }
    }
    // Sorted so the order of entries in the group does not matter.
    std::sort(images.begin(), images.end());
    const std::vector<std::tuple<int, int>> expected = {{16, 4},  {16, 8}, {16, 32}, {32, 4},  {32, 8},
                                                        {32, 32}, {48, 4}, {48, 8},  {48, 32}, {256, 32}};
    HOST_CHECK(images == expected);
  });

  if (module != nullptr) ::FreeLibrary(module);
}

}  // namespace

int main(int argc, char** argv) {
  int dpi = 96;
  bool geometry_only = false;
  for (int i = 1; i < argc; ++i) {
    // After --dpi takes its value, the same index is checked against --geometry-only too, which
    // the value never matches.
    if (std::strcmp(argv[i], "--dpi") == 0 && i + 1 < argc) dpi = std::atoi(argv[++i]);
    if (std::strcmp(argv[i], "--geometry-only") == 0) geometry_only = true;
  }
  // Set before any program starts, the same value ThemeCase sets at its end.
  host_test::SetAppsUseLightTheme(-1);
  // The geometry case runs at every dpi; --geometry-only skips all the others.
  GeometryCase(dpi);
  if (!geometry_only) {
    ShownOnceCases();
    ArgumentCases();
    ExtensionOrderCase();
    CloseCase();
    ConsoleCases();
    MissingFileCases();
    ThemeCase();
    ResourceCases();
  }
  // The process exit code is whatever Finish returns for the collected results.
  return host_test::Finish("launch_test");
}
