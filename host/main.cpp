// The entry routine of Orvessa.exe: console, COM, the engine project, the main window and the
// message loop. Failure shows only in the exit code.

#include <objbase.h>
#include <windows.h>

#include "host/launch_arguments.h"
#include "host/tavrel_window.h"
#include "tavrel/embedding/tavrel_view_controller.h"

int APIENTRY wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, wchar_t* /*command_line*/, int /*show*/) {
  // Started from a console: write there. Only under a debugger is a console of our own worth it.
  if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent()) OpenDebugConsole();

  // The native extensions use COM (file dialogs, shell) on this thread.
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  tavrel::EngineProject project(L"data");
  project.set_entry_point_arguments(CollectLaunchArguments());

  TavrelWindow window(project);
  int result = 0;
  if (!window.CreateTopLevel(L"Orvessa", Win32Window::Point{10, 10}, Win32Window::Size{1280, 720})) {
    result = 1;
  } else {
    window.SetQuitWhenClosed(true);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    ::CoUninitialize();
  }
  return result;
}
