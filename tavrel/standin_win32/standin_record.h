#pragma once
// What the Windows stand-in engine offers beyond the embedding interface: a record of what the
// host asked of it and of the extensions, for the host's tests. The record goes to the file
// named by the environment variable TAVREL_STANDIN_LOG, one event a line; without it nothing
// is written.

#include "tavrel/embedding/tavrel_embedding.h"

#if defined(__cplusplus)
extern "C" {
#endif

// Appends one line to the record.
TAVREL_EXPORT void TavrelStandinRecord(const char* line);

// Records that the extension `extension_name` was given `registrar`, with the name under which
// the host asked the engine for that registrar.
TAVREL_EXPORT void TavrelStandinRecordRegistration(const char* extension_name, TavrelRegistrarRef registrar);

#if defined(__cplusplus)
}  // extern "C"
#endif
