#pragma once
// The root's two steps with the cloud: starting the default app with the deployment's options,
// and signing the user out.

#include <qcorotask.h>

namespace orvessa {

// Starts the default cloud app with the cloud start-up options of the deployment.
QCoro::Task<> startCloudApp();
// Signs the cloud user out.
QCoro::Task<> signOutCloudUser();

}  // namespace orvessa
