#pragma once
// The native extensions that answer the application's message channels.

#include "tavrel/embedding/tavrel_view_controller.h"

// Registers every native extension with `engine`, in the order the application expects them.
void RegisterNativeExtensions(tavrel::TavrelEngine& engine);
