#pragma once
// The failure's own text, as the sign-up details and profile screens show it under the form:
// the message a cloud call failed with (its code when it carries none), or the text of any other
// failure.

#include <QString>
#include <exception>

namespace orvessa {

QString failureText(const std::exception& error);

}  // namespace orvessa
