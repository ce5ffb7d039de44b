#pragma once

#include "tavrel_embedding.h"

namespace orvessa::runner {

// Registers the five native extensions with the engine, in their fixed order.
void RegisterNativeExtensions(TavrelEngineRef engine);

}  // namespace orvessa::runner
