/*
 * Holds the current application context in one process-wide pointer, which it does not own.
 */
#include "tavrel/engine/app_context.h"

namespace tavrel {

namespace {
AppContext* g_current = nullptr;
}

AppContext* AppContext::current() { return g_current; }

void AppContext::setCurrent(AppContext* context) { g_current = context; }

}  // namespace tavrel
