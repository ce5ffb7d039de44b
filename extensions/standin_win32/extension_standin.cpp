// One stand-in native extension; the build names its entry point and registration name.
// It opens no channel: it records that the host registered it, and with which registrar.

#include "extensions/include/tavrel_extensions.h"
#include "tavrel/standin_win32/standin_record.h"

#if defined(TAVREL_STANDIN_SHARED)
#define TAVREL_STANDIN_EXTENSION_EXPORT __declspec(dllexport)
#else
#define TAVREL_STANDIN_EXTENSION_EXPORT
#endif

extern "C" TAVREL_STANDIN_EXTENSION_EXPORT void TAVREL_STANDIN_ENTRY_POINT(TavrelRegistrarRef registrar) {
  TavrelStandinRecordRegistration(TAVREL_STANDIN_REGISTRATION_NAME, registrar);
}
