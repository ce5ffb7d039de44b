#pragma once
// Starting an awaited step that nobody awaits (a button's action, a callback from the root):
// what it does not handle is caught and logged here, so no failure vanishes silently.

#include <qcorotask.h>

#include <exception>

namespace orvessa {

// Runs `task` to its end on the event loop without awaiting it.
void detach(QCoro::Task<> task);

}  // namespace orvessa
