#pragma once
// The UI engine's embedding interface for host programs.
//
// A plain C ABI, because the host and the engine are separate binaries. Every call is made on
// the host's main thread (the thread that runs the event or message loop) unless it says
// otherwise. Texts are UTF-8 and zero-terminated. Nothing here throws.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(TAVREL_ENGINE_IMPLEMENTATION)
#define TAVREL_EXPORT __declspec(dllexport)
#else
#define TAVREL_EXPORT __declspec(dllimport)
#endif
#else
#define TAVREL_EXPORT __attribute__((visibility("default")))
#endif

#if defined(__cplusplus)
extern "C" {
#endif

typedef struct TavrelEngine* TavrelEngineRef;
typedef struct TavrelViewController* TavrelViewControllerRef;
typedef struct TavrelView* TavrelViewRef;
typedef struct TavrelRegistrar* TavrelRegistrarRef;
typedef struct TavrelMessenger* TavrelMessengerRef;
typedef struct TavrelResponseHandle TavrelResponseHandle;

// The native window of a view: an HWND on Windows; in the Qt engine elsewhere, the view's
// QWidget*, which a Qt host re-parents into its top-level window.
typedef void* TavrelNativeWindow;

// What an engine is made from. Relative paths are resolved against the folder of the running
// program file, absolute ones are taken as they are.
typedef struct {
  // sizeof(TavrelEngineProperties), so the engine can tell versions apart.
  size_t struct_size;
  // The assets folder, e.g. "data/tavrel_assets".
  const char* assets_path;
  // The ICU data file, e.g. "data/icudtl.dat". May be missing on disk: the engine then uses the
  // system's ICU data.
  const char* icu_data_path;
  // The application library, e.g. "data/app.so".
  const char* app_library_path;
  // Name of the application's entry routine; NULL or empty means the default, "main".
  const char* entry_point;
  // Arguments handed to the entry routine, copied by the engine at start.
  int entry_point_argc;
  const char** entry_point_argv;
} TavrelEngineProperties;

// Creates an engine from a project. The engine does not run until a view controller owns it.
// Returns NULL when the properties are unusable (NULL, wrong struct_size, no library path).
TAVREL_EXPORT TavrelEngineRef TavrelEngineCreate(const TavrelEngineProperties* properties);

// Destroys an engine that no view controller owns. Returns false for NULL.
TAVREL_EXPORT bool TavrelEngineDestroy(TavrelEngineRef engine);

// Asks the engine to reload the system's fonts (after the system reported a font change).
TAVREL_EXPORT void TavrelEngineReloadSystemFonts(TavrelEngineRef engine);

// Sets a one-shot callback that runs on the main thread after the engine's next frame has been
// presented. A later call replaces a callback that has not run yet.
TAVREL_EXPORT void TavrelEngineSetNextFrameCallback(TavrelEngineRef engine, void (*callback)(void* user_data),
                                                    void* user_data);

// The registrar of a native extension, by the extension's registration name. The engine owns it;
// it stays valid as long as the engine. Returns NULL for a NULL engine or name.
TAVREL_EXPORT TavrelRegistrarRef TavrelEngineGetRegistrarForExtension(TavrelEngineRef engine, const char* name);

// Creates a view controller of the given size in physical pixels that takes ownership of the
// engine and runs it: the engine loads the application library and calls its entry routine.
// Returns NULL, and destroys the engine, when the engine cannot run (the application library is
// missing or unloadable, or has no entry routine) or no view can be made.
TAVREL_EXPORT TavrelViewControllerRef TavrelViewControllerCreate(int width, int height, TavrelEngineRef engine);

// Destroys the view controller, its view, and the engine it owns (which stops the application).
TAVREL_EXPORT void TavrelViewControllerDestroy(TavrelViewControllerRef controller);

// The engine that the view controller owns.
TAVREL_EXPORT TavrelEngineRef TavrelViewControllerGetEngine(TavrelViewControllerRef controller);

// The view that the view controller shows.
TAVREL_EXPORT TavrelViewRef TavrelViewControllerGetView(TavrelViewControllerRef controller);

// Forces the view to draw a new frame now.
TAVREL_EXPORT void TavrelViewControllerForceRedraw(TavrelViewControllerRef controller);

// Offers a message of the top-level window to the view controller. Returns true when the
// engine handled it, with the message's result in *result; false when the host should process
// the message itself. On platforms without window messages this always returns false.
TAVREL_EXPORT bool TavrelViewControllerHandleTopLevelWindowProc(TavrelViewControllerRef controller,
                                                                TavrelNativeWindow window, uint32_t message,
                                                                uintptr_t wparam, intptr_t lparam, intptr_t* result);

// The native window of a view, to be embedded as the host window's child.
TAVREL_EXPORT TavrelNativeWindow TavrelViewGetNativeWindow(TavrelViewRef view);

// The dots per inch of a monitor (an HMONITOR on Windows; ignored elsewhere, where the primary
// screen is measured). 96 means a scale of 1.
TAVREL_EXPORT uint32_t TavrelDesktopGetDpiForMonitor(intptr_t monitor);

// Re-synchronises the engine's own output streams with the process's standard output and
// standard error, after the host has attached or opened a console.
TAVREL_EXPORT void TavrelDesktopResyncOutputStreams(void);

// --- Extensions and the messenger -------------------------------------------------------------

// The messenger through which an extension speaks to the application over named channels.
TAVREL_EXPORT TavrelMessengerRef TavrelRegistrarGetMessenger(TavrelRegistrarRef registrar);

// The view of the engine the registrar belongs to (NULL before a view controller owns it).
TAVREL_EXPORT TavrelViewRef TavrelRegistrarGetView(TavrelRegistrarRef registrar);

// Runs `callback` when the engine is destroyed, before its messenger goes, so an extension can
// free what it registered. Several callbacks run in the reverse order of registration.
TAVREL_EXPORT void TavrelRegistrarSetDestructionCallback(TavrelRegistrarRef registrar,
                                                         void (*callback)(void* user_data), void* user_data);

// One incoming message. The message bytes are owned by the messenger and valid only for the
// length of the callback; copy them to keep them.
typedef struct {
  size_t struct_size;
  const char* channel;
  const uint8_t* message;
  size_t message_size;
  // Answer it exactly once with TavrelMessengerSendResponse, now or later.
  const TavrelResponseHandle* response_handle;
} TavrelPlatformMessage;

typedef void (*TavrelMessageCallback)(TavrelMessengerRef messenger, const TavrelPlatformMessage* message,
                                      void* user_data);

// Sets, replaces (or with a NULL callback removes) the handler of a channel. The callback runs
// on the main thread.
TAVREL_EXPORT void TavrelMessengerSetCallback(TavrelMessengerRef messenger, const char* channel,
                                              TavrelMessageCallback callback, void* user_data);

// Answers a message. The data is copied. Returns false when the handle was already answered or
// the application side has gone.
TAVREL_EXPORT bool TavrelMessengerSendResponse(TavrelMessengerRef messenger, const TavrelResponseHandle* handle,
                                               const uint8_t* data, size_t data_size);

// Sends a message from the extension to the application's handler of the channel (events such
// as a state stream). The data is copied; delivery happens later on the main thread. Returns
// false when the engine is not running.
TAVREL_EXPORT bool TavrelMessengerSend(TavrelMessengerRef messenger, const char* channel, const uint8_t* data,
                                       size_t data_size);

#if defined(__cplusplus)
}  // extern "C"
#endif
