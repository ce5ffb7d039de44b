/*
 * Registers the five native extensions with the engine, each through the registrar the engine
 * hands out for that extension's name.
 */
#include "linux/register_extensions.h"

#include "tavrel_extensions.h"

namespace orvessa::runner {

void RegisterNativeExtensions(TavrelEngineRef engine) {
  // The calls run in a fixed order, the same order as the Windows host's table.
  CloudDatabaseExtensionRegisterWithRegistrar(
      TavrelEngineGetRegistrarForExtension(engine, TAVREL_CLOUD_DATABASE_EXTENSION_NAME));
  FilePickerExtensionRegisterWithRegistrar(
      TavrelEngineGetRegistrarForExtension(engine, TAVREL_FILE_PICKER_EXTENSION_NAME));
  CloudAuthExtensionRegisterWithRegistrar(
      TavrelEngineGetRegistrarForExtension(engine, TAVREL_CLOUD_AUTH_EXTENSION_NAME));
  CloudCoreExtensionRegisterWithRegistrar(
      TavrelEngineGetRegistrarForExtension(engine, TAVREL_CLOUD_CORE_EXTENSION_NAME));
  LinkOpenerExtensionRegisterWithRegistrar(
      TavrelEngineGetRegistrarForExtension(engine, TAVREL_LINK_OPENER_EXTENSION_NAME));
}

}  // namespace orvessa::runner
