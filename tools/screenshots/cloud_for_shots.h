#pragma once
// The one localcloud of a screenshot run, with the cloud extensions on the tool's engine and the
// default cloud app started against it; and the few documents the pictures show.

#include <QColor>
#include <QString>

#include "app/main/palette.h"

namespace orvessa::test {
class LocalcloudFixture;
}

namespace orvessa::shots {

// Starts localcloud and the cloud app the first time; later calls only say whether that worked.
bool startCloudForShots();
// The running localcloud (after startCloudForShots succeeded).
test::LocalcloudFixture& cloudForShots();

// A small portrait in two colours, PNG bytes in base64, as a stored profile photo.
QString portraitBase64(QColor from = QColor(0x2E7D6B), QColor to = QColor::fromRgba(brand::kBrand));

// Signs the administrator in (a verified Google account of the administrator's address), gives
// it a complete profile, and signs out again. False with the reason printed.
bool seedAdministrator();

// Writes admin/totp as before any code was accepted, so the console offers `secret` again; the
// administrator must be signed in.
void resetEnrolment(const QString& secret);

}  // namespace orvessa::shots
