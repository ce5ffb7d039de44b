/*
 * Forwards Google sign-in to the desktop browser flow, unchanged.
 */
#include "app/google_auth.h"

#include "app/google_auth_desktop.h"

namespace orvessa {

QCoro::Task<> GoogleAuth::signIn() { co_await signInWithGoogleDesktop(); }

}  // namespace orvessa
