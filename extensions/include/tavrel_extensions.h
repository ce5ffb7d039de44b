#pragma once
// The registration entry points of the native extensions, in the order in which a host
// registers them, with each extension's registration name.

#include "tavrel_embedding.h"

#if defined(__cplusplus)
extern "C" {
#endif

// 1. Cloud document database.
#define TAVREL_CLOUD_DATABASE_EXTENSION_NAME "CloudDatabaseExtension"
void CloudDatabaseExtensionRegisterWithRegistrar(TavrelRegistrarRef registrar);

// 2. File picker.
#define TAVREL_FILE_PICKER_EXTENSION_NAME "FilePickerExtension"
void FilePickerExtensionRegisterWithRegistrar(TavrelRegistrarRef registrar);

// 3. Cloud sign-in.
#define TAVREL_CLOUD_AUTH_EXTENSION_NAME "CloudAuthExtension"
void CloudAuthExtensionRegisterWithRegistrar(TavrelRegistrarRef registrar);

// 4. Cloud app core.
#define TAVREL_CLOUD_CORE_EXTENSION_NAME "CloudCoreExtension"
void CloudCoreExtensionRegisterWithRegistrar(TavrelRegistrarRef registrar);

// 5. Link opener.
#define TAVREL_LINK_OPENER_EXTENSION_NAME "LinkOpenerExtension"
void LinkOpenerExtensionRegisterWithRegistrar(TavrelRegistrarRef registrar);

#if defined(__cplusplus)
}  // extern "C"
#endif
