/*
 * Registers the host's native extensions with the engine by walking a fixed table of registration
 * names and registration functions.
 */
#include "host/native_extensions.h"

#include "extensions/include/tavrel_extensions.h"

namespace {

struct NativeExtension {
  const char* registration_name;
  void (*register_with_registrar)(TavrelRegistrarRef registrar);
};

// Registration follows the order of this table, and each name fetches that extension's own
// registrar from the engine.
constexpr NativeExtension kNativeExtensions[] = {
    {TAVREL_CLOUD_DATABASE_EXTENSION_NAME, CloudDatabaseExtensionRegisterWithRegistrar},
    {TAVREL_FILE_PICKER_EXTENSION_NAME, FilePickerExtensionRegisterWithRegistrar},
    {TAVREL_CLOUD_AUTH_EXTENSION_NAME, CloudAuthExtensionRegisterWithRegistrar},
    {TAVREL_CLOUD_CORE_EXTENSION_NAME, CloudCoreExtensionRegisterWithRegistrar},
    {TAVREL_LINK_OPENER_EXTENSION_NAME, LinkOpenerExtensionRegisterWithRegistrar},
};

}  // namespace

void RegisterNativeExtensions(tavrel::TavrelEngine& engine) {
  for (const NativeExtension& extension : kNativeExtensions) {
    extension.register_with_registrar(engine.GetRegistrarForExtension(extension.registration_name));
  }
}
